// The usage text: word wrapping, option labels, the layout of the listing, and paging on a real
// pseudo-terminal.
#include "options/usage_text.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "options/long_strings_util.h"
#include "support/temp_dir.h"

namespace {

// Every result ends with a line end, a break keeps the blank before it, and each continuation line
// starts with indent blanks. "abc def" at indent 2 and width 8 breaks although its 7 characters
// fit, because the first line is measured as if it also started at column 2. Percent signs pass
// through as text.
TEST(ReformatLongString, WrapsAtBlanks) {
    struct Case {
        const char* text;
        int indent;
        int width;
        const char* wrapped;
    };
    const Case cases[] = {
        {"abc def", 2, 8, "abc \n  def\n"},
        {"", 2, 8, "\n"},
        {"abc def", 0, 80, "abc def\n"},
        {"abc def", 5, 5, "abc def\n"},  // no room at all: unchanged
        {"abc def", 9, 5, "abc def\n"},
        {"aa bb cc dd", 0, 7, "aa bb \ncc dd\n"},
        {"one two three four", 4, 14, "one two \n    three \n    four\n"},
        // A word that does not fit a fresh line makes the rest one line.
        {"abcdefghij klm", 0, 6, "abcdefghij klm\n"},
        {"aa bbbbbbbbbb cc", 0, 6, "aa \nbbbbbbbbbb cc\n"},
        {"a  b", 0, 80, "a  b\n"},
        {"\nUpdate :", 0, 80, "\nUpdate :\n"},
        {"50% of %s", 0, 6, "50% \nof \n%s\n"},
        // Extreme arguments neither overflow nor wrap.
        {"abc def", -1, INT_MAX, "abc def\n"},
        {"abc def", INT_MIN, 8, "abc def\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LongStringsUtil_ReformatLongString(KX_string::from(c.text), c.indent, c.width).str(),
                  c.wrapped)
            << c.text << " / " << c.indent << " / " << c.width;
    }
}

// Rows covering each kind of label: an extra text line, short plus long, long-only, a long taking
// a number, a hidden option, a help text holding printf conversions, a short-only bool option and
// three parameters. One parameter is optional and repeatable, and one is hidden.
const CmdLineDescRow kTable[] = {
    {CMDLINE_KIND_EXTRA_LINE, "", "", "\nGeneral :", CMDLINE_TYPE_NONE, 0, nullptr},
    {CMDLINE_KIND_OPTION, "c", "config", "Config file", CMDLINE_TYPE_STRING, 0, nullptr},
    {CMDLINE_KIND_SWITCH, "", "log-append", "Append to log file", CMDLINE_TYPE_NONE, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "limit-value", "Limit", CMDLINE_TYPE_LONG, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "a-much-longer-hidden-name", "Hidden", CMDLINE_TYPE_STRING,
     CMDLINE_FLAG_HIDDEN, nullptr},
    {CMDLINE_KIND_SWITCH, "q", "quiet", "Shows 100%s of %d", CMDLINE_TYPE_NONE, 0, nullptr},
    {CMDLINE_KIND_OPTION, "x", "", "Extra", CMDLINE_TYPE_BOOL, 0, nullptr},
    {CMDLINE_KIND_PARAM, "", "", "source", 0, 0, nullptr},
    {CMDLINE_KIND_PARAM, "", "", "files", 0, CMDLINE_FLAG_OPTIONAL | CMDLINE_FLAG_REPEATABLE,
     nullptr},
    {CMDLINE_KIND_PARAM, "", "", "secret", 0, CMDLINE_FLAG_HIDDEN, nullptr},
    {CMDLINE_KIND_END, "", "", "", 0, 0, nullptr},
};

// Owns a parser set up with a table and a one-element argv whose program path has directories. The
// destructor tears the parser down.
class UsageParser {
public:
    explicit UsageParser(const CmdLineDescRow* table) {
        CmdLineParser_InitConstructor(&parser);
        CmdLineParser_SetDesc2(&parser, table);
        const char* argv[] = {"/opt/tool/bin/skarpel"};
        CmdLineParser_SetCmdLine(&parser, 1, argv);
    }
    ~UsageParser() { CmdLineParser_Destructor(&parser); }
    CmdLineParser parser;
};

TEST(UsageText, OptionLabels) {
    UsageParser p(kTable);
    // Labels follow the option rows in table order, and the extra line's label is empty. The value
    // type shows as "=str" or "=N", or as ":B" for the short-only bool. The hidden option still
    // has a label.
    const char* labels[] = {"",       "  -c, --config=str", "  --log-append", "  --limit-value=N",
                            "  --a-much-longer-hidden-name=str", "  -q, --quiet", "  -x:B"};
    // The seven options are the table's rows other than PARAM and END, so parameters are not
    // listed among them.
    ASSERT_EQ(p.parser.options.size(), std::size(labels));
    for (std::size_t i = 0; i < std::size(labels); ++i) {
        EXPECT_EQ(CmdLineParser_GetOptionLabel(&p.parser, p.parser.options[i].get()), labels[i]);
    }
}

// Collects everything capture() prints; each user clears it first.
std::string g_printed;
int capture(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The first pass only measures the length. A va_list can be read once, so this pass uses a
    // copy and the second pass uses the original.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<std::size_t>(n), '\0');
    // size() + 1 leaves room for the terminator vsnprintf writes, which falls on the string's own
    // terminator slot.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    g_printed += text;
    return n;
}

// Runs the usage printer with standard output sent to a file, as when it is redirected.
std::string usage_redirected(const CmdLineParser& parser) {
    skarpel::testing::TempDir dir;
    // Flushes before swapping descriptors so earlier buffered output goes to the real stdout, not
    // into the file.
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int file = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, STDOUT_FILENO);
    g_printed.clear();
    CmdLineParser_PrintUsage(&parser, capture);
    ::dup2(saved, STDOUT_FILENO);
    ::close(file);
    ::close(saved);
    return g_printed;
}

TEST(UsageText, RedirectedListingIsAlignedAndUnwrapped) {
    UsageParser p(kTable);
    CmdLineParser_SetLogo(&p.parser, KX_string::from("Skarpel 1.1.1.0"));
    // The hidden option does not widen the label column (18 characters).
    const std::string expected =
        "Skarpel 1.1.1.0\n"
        "Usage: skarpel [options] source [files...]\n"
        "\nGeneral :\n"
        "  -c, --config=str   Config file\n"
        "  --log-append ....  Append to log file\n"
        "  --limit-value=N    Limit\n"
        "  -q, --quiet .....  Shows 100%s of %d\n"
        "  -x:B ............  Extra\n";
    EXPECT_EQ(usage_redirected(p.parser), expected);
}

// Without SetCmdLine there is no program name, so nothing is printed. A null printer or a null
// parser must simply return.
TEST(UsageText, NothingWithoutProgramNameOrPrinter) {
    CmdLineParser parser;
    CmdLineParser_InitConstructor(&parser);
    CmdLineParser_SetDesc2(&parser, kTable);
    EXPECT_EQ(usage_redirected(parser), "");
    CmdLineParser_PrintUsage(&parser, nullptr);
    CmdLineParser_PrintUsage(nullptr, capture);
    CmdLineParser_Destructor(&parser);
}

// ---------------------------------------------------------------------------------------------
// Paging on a pseudo-terminal of 40 columns and 10 rows.

std::vector<CmdLineDescRow> paging_table() {
    // Static, so the c_str() pointers stored in the returned rows outlive this function. Each call
    // rebuilds the vectors.
    static std::vector<std::string> names;
    static std::vector<std::string> helps;
    names.clear();
    helps.clear();
    for (int i = 1; i <= 12; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", i);
        names.push_back(std::string("opt") + number);
        // Only opt01's help is long enough to wrap at 40 columns.
        helps.push_back(i == 1 ? "alpha beta gamma delta epsilon zeta eta theta"
                               : std::string("Help ") + number);
    }
    std::vector<CmdLineDescRow> table;
    for (std::size_t i = 0; i < names.size(); ++i) {
        table.push_back({CMDLINE_KIND_SWITCH, "", names[i].c_str(), helps[i].c_str(),
                         CMDLINE_TYPE_NONE, 0, nullptr});
    }
    table.push_back({CMDLINE_KIND_END, "", "", "", 0, 0, nullptr});
    return table;
}

// Prints the usage text in a child on a pseudo-terminal and answers each prompt with the next of
// `answers`; returns everything the child wrote, line ends normalised.
std::string usage_on_terminal(const std::vector<std::string>& answers) {
    const std::vector<CmdLineDescRow> table = paging_table();
    winsize size{};
    size.ws_col = 40;
    size.ws_row = 10;
    int master = -1;
    // Flushes every stream so buffered output is not written twice, once by the parent and once by
    // the child after the fork.
    std::fflush(nullptr);
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    // In the child the standard streams are the pseudo-terminal, so the printer sees a 40 by 10
    // terminal and pages. _exit skips the test framework's exit handling in the child.
    if (child == 0) {
        UsageParser p(table.data());
        CmdLineParser_PrintUsage(&p.parser, std::printf);
        std::fflush(stdout);
        ::_exit(0);
    }
    EXPECT_GT(child, 0);
    if (child < 0) return {};

    const std::string prompt = "--- Press RETURN to continue ---";
    std::string output;
    std::size_t answered = 0;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO once the child has closed the terminal
        output.append(buffer, static_cast<std::size_t>(n));
        // Prompts are counted over all output read so far, and answered tracks how many got a
        // reply. Each complete prompt therefore gets exactly one answer even when a read splits
        // it, and prompts beyond the list of answers get none.
        std::size_t prompts = 0;
        for (std::size_t at = output.find(prompt); at != std::string::npos;
             at = output.find(prompt, at + 1)) {
            ++prompts;
        }
        while (answered < prompts && answered < answers.size()) {
            const std::string& key = answers[answered++];
            EXPECT_EQ(::write(master, key.data(), key.size()), static_cast<ssize_t>(key.size()));
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The terminal writes each LF as CR LF. Dropping the CR of each pair gives back the printed
    // text.
    std::string normalised;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') continue;
        normalised += output[i];
    }
    return normalised;
}

std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t count = 0;
    // The search resumes at at + 1, so overlapping occurrences are counted too.
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++count;
    }
    return count;
}

TEST(UsageTextOnTerminal, WrapsToTheTerminalAndStopsOnAnotherKey) {
    // "\n" continues past the first prompt. "q\n" at the second stops the listing, so Help 10 is
    // the last help shown.
    const std::string out = usage_on_terminal({"\n", "q\n"});
    // Help texts start in column 12 (label width 9 + 3) and wrap below 39 usable columns.
    EXPECT_NE(out.find("  --opt01   alpha beta gamma delta \n"
                       "            epsilon zeta eta theta\n"),
              std::string::npos)
        << out;
    // 6 lines are counted for the synopsis; 9 usable rows: a prompt before opt03 and opt11.
    EXPECT_EQ(count_of(out, "--- Press RETURN to continue ---"), 2u) << out;
    EXPECT_LT(out.find("Help 02"), out.find("--- Press RETURN"));
    EXPECT_NE(out.find("Help 10"), std::string::npos) << out;
    EXPECT_EQ(out.find("Help 11"), std::string::npos) << out;
}

TEST(UsageTextOnTerminal, ReturnGoesOnToTheEnd) {
    // A CR also continues, so both prompts appear and the listing runs on to opt12.
    const std::string out = usage_on_terminal({"\n", "\r"});
    EXPECT_EQ(count_of(out, "--- Press RETURN to continue ---"), 2u) << out;
    EXPECT_NE(out.find("  --opt12   Help 12\n"), std::string::npos) << out;
}

TEST(UsageTextOnTerminal, NoPagingWhenTheFlagIsCleared) {
    const std::vector<CmdLineDescRow> table = paging_table();
    UsageParser p(table.data());
    // With paging cleared and output redirected, no prompt appears and the whole list is printed.
    CmdLineParser_FlagClear(&p.parser, CMDLINE_PARSER_FLAG_PAGE_USAGE);
    const std::string out = usage_redirected(p.parser);
    EXPECT_EQ(count_of(out, "Press RETURN"), 0u);
    EXPECT_NE(out.find("  --opt12   Help 12\n"), std::string::npos);
}

}  // namespace
