/*
 * Prints a parser's usage text: the logo, a "Usage:" line with the program name and a synopsis of
 * the visible parameters, then each visible option as a dot-padded label followed by its help.
 * Help is word-wrapped to the console only when stdout is a terminal, and with the paging flag a
 * running line count pauses for RETURN, read through a raw keyboard. The public entry points
 * return quietly on null arguments or exhausted memory.
 */
#include "options/usage_text.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/kx_charset.h"
#include "base/kx_console.h"
#include "base/kx_filename.h"
#include "base/kx_locale.h"
#include "base/kx_no_memory.h"
#include "options/long_strings_util.h"
#include "options/message_format.h"

namespace {

using skarpel::options::fill_message;

// Lines the synopsis and the first screen's margin take before the option list starts.
constexpr int kFirstLineCount = 6;

const char* translate(const char* text) {
    const char* translated = KX_locale_translate(text);
    return translated != nullptr ? translated : text;
}

// The text goes in as the argument of "%s", so a '%' inside a translated text is never read as a
// conversion.
void print_text(CmdLineParser_PrintFunc print, const std::string& text) {
    print("%s", text.c_str());
}

const char* value_tag(int type) {
    switch (type) {
        case CMDLINE_TYPE_LONG:
        case CMDLINE_TYPE_INT64:
        case CMDLINE_TYPE_UINT64:
            return "N";
        case CMDLINE_TYPE_BOOL:
            return "B";
        default:
            return "str";
    }
}

std::string option_label(const CmdLineParser& parser, const CmdLineOption& option) {
    std::string label;
    if (option.kind == CMDLINE_KIND_EXTRA_LINE) return label;
    if (!option.shortName.empty()) {
        const std::string_view switches = parser.switchChars.view();
        // The short name follows the parser's first switch character, or '-' when it has none.
        label.append("  ").append(1, switches.empty() ? '-' : switches.front());
        label.append(option.shortName.view());
    }
    if (parser.longOptionsEnabled && !option.longName.empty()) {
        label.append(label.empty() ? "  " : ", ").append("--").append(option.longName.view());
    }
    if (option.kind == CMDLINE_KIND_OPTION) {
        // The separator follows whether the option has a long name, even when long options are
        // off: "  -c:N" without one, "  -c, --count=N" with one.
        label.append(option.longName.empty() ? ":" : "=").append(value_tag(option.type));
    }
    return label;
}

std::size_t characters(const std::string& text) {
    return utf8_strlen(text.c_str());
}

struct ConsoleSize {
    int usable_width;
    int usable_height;
};

// Falls back to 80 by 25 when the size cannot be read; one column and one row are held back, so 80
// by 25 gives 79 by 24.
ConsoleSize read_console_size() {
    int columns = 0;
    int rows = 0;
    if (KX_console_size_get(&columns, &rows) != 0) columns = rows = 0;
    if (columns < 1) columns = 80;
    if (rows < 1) rows = 25;
    return {columns - 1, rows - 1};
}

// Restores the terminal settings of standard input when it goes away.
class RawKeyboard {
public:
    // Clears line buffering and echo, and VMIN 1 with VTIME 0 makes read return after one byte;
    // when tcgetattr fails the terminal is left alone and the destructor does nothing.
    RawKeyboard() {
        if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~RawKeyboard() {
        if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }
    RawKeyboard(const RawKeyboard&) = delete;
    RawKeyboard& operator=(const RawKeyboard&) = delete;

private:
    termios saved_{};
    bool active_ = false;
};

// One key from standard input; the end of input counts as a key that stops the listing.
char read_key() {
    RawKeyboard keyboard;
    char key = 0;
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, &key, 1);
        if (n == 1) return key;
        if (n < 0 && errno == EINTR) continue;
        // End of input or a read error gives 0, which is not RETURN, so the listing ends.
        return 0;
    }
}

// Asks to press RETURN; false when another key was pressed (the listing ends).
bool wait_for_return(CmdLineParser_PrintFunc print, int usable_width) {
    print_text(print, translate("--- Press RETURN to continue ---\r"));
    // The prompt has no newline, so stdout is flushed before the read blocks.
    std::fflush(stdout);
    const char key = read_key();
    if (key != '\r' && key != '\n') return false;
    // Blanks over the whole usable width erase the prompt, and the "\r" puts the next entry at the
    // start of that line.
    print_text(print, std::string(static_cast<std::size_t>(std::max(usable_width, 0)), ' ') + "\r");
    return true;
}

struct UsageEntry {
    const CmdLineOption* option;
    std::string label;
};

void print_usage(const CmdLineParser& parser, CmdLineParser_PrintFunc print) {
    if (parser.arguments.empty()) return;
    KX_filename* program_file = nullptr;
    // Without a first argument, or when no filename can be made from it, nothing at all is
    // printed.
    if (KX_filename_make(&program_file, parser.arguments.front()) != 0) return;
    const KX_string program_name = KX_filename_get_full_name(program_file);
    KX_filename_destroy(&program_file);
    const std::string_view program = program_name.view();

    if (!parser.logo.empty()) {
        print_text(print, std::string(translate(parser.logo.c_str())) + "\n");
    }
    // No newline here: the synopsis printed below completes this line.
    print_text(print, fill_message(translate("Usage: %s"), {program}));

    std::vector<UsageEntry> entries;
    std::size_t label_width = 0;
    // All labels are built first, since the widest one sets the column where every help text
    // starts.
    for (const auto& option : parser.options) {
        if ((option->flags & CMDLINE_FLAG_HIDDEN) != 0) continue;
        entries.push_back({option.get(), option_label(parser, *option)});
        label_width = std::max(label_width, characters(entries.back().label));
    }

    std::string synopsis = translate(" [options]");
    for (const auto& param : parser.params) {
        if ((param->flags & CMDLINE_FLAG_HIDDEN) != 0) continue;
        const bool optional = (param->flags & CMDLINE_FLAG_OPTIONAL) != 0;
        synopsis.append(" ").append(optional ? "[" : "").append(param->name.view());
        if ((param->flags & CMDLINE_FLAG_REPEATABLE) != 0) synopsis.append("...");
        if (optional) synopsis.append("]");
    }
    print_text(print, synopsis + "\n");

    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    const bool paging = (parser.flags & CMDLINE_PARSER_FLAG_PAGE_USAGE) != 0;
    ConsoleSize console = read_console_size();
    int line_count = kFirstLineCount;
    // With the widest label 20 characters long, help texts and their wrapped lines start at column
    // 23.
    const int help_indent = static_cast<int>(label_width) + 3;

    for (const UsageEntry& entry : entries) {
        const bool extra_line = entry.option->kind == CMDLINE_KIND_EXTRA_LINE;
        const KX_string help = KX_string::from(translate(entry.option->help.c_str()));
        std::string text;
        if (terminal) {
            // Extra lines wrap from column 0; option help wraps with its continuation lines
            // indented under the help column.
            text = LongStringsUtil_ReformatLongString(help, extra_line ? 0 : help_indent,
                                                      console.usable_width)
                       .str();
        } else {
            text = help.str() + "\n";
        }
        const int entry_lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        line_count += entry_lines;
        // When this entry would run past the usable height, the pause comes before it is printed;
        // off a terminal the count just restarts. Afterwards the size is read again and the count
        // restarts at this entry's lines plus one.
        if (paging && line_count > console.usable_height) {
            if (terminal && !wait_for_return(print, console.usable_width)) return;
            console = read_console_size();
            line_count = entry_lines + 1;
        }
        if (!extra_line) {
            // The help text starts in column label_width + 3 whatever the label's length.
            const std::size_t length = characters(entry.label);
            std::string left = entry.label + " ";
            // With width 20, a 10-character label gets a blank, 10 dots and two blanks (10+1+10+2
            // = 23); lengths 19 and 20 get blanks only, both also reaching 23.
            if (length + 1 < label_width) {
                left.append(label_width - length, '.');
            } else if (length + 1 == label_width) {
                left.append(" ");
            }
            left.append("  ");
            print_text(print, left);
        }
        print_text(print, text);
    }
}

}  // namespace

KX_string CmdLineParser_GetOptionLabel(const CmdLineParser* parser, const CmdLineOption* option) {
    if (parser == nullptr || option == nullptr) return KX_string();
    return KX_guard_no_memory(KX_string(),
                              [&] { return KX_string::from(option_label(*parser, *option)); });
}

void CmdLineParser_PrintUsage(const CmdLineParser* parser, CmdLineParser_PrintFunc print) {
    if (parser == nullptr || print == nullptr) return;
    // The usage text stops where memory ran out.
    KX_guard_no_memory(false, [&] {
        print_usage(*parser, print);
        return true;
    });
}
