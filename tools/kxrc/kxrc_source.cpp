/*
 * Turns message source text into Message records. parse_source splits the text into lines, skips
 * blank lines and lines starting with #, and reads each other line as a number, an argument count
 * and the text. parse_number reads the two numbers and parse_text handles the text. parse_text
 * turns %% into %, drops each %N while recording where it stood, and requires every argument from
 * 1 to the count. A bad line or a duplicate number returns false with an error naming the line.
 */
#include "kxrc_source.h"

#include <charconv>
#include <set>

namespace kxrc {
namespace {
// Placeholders are one digit, so 9 is the most arguments a text can name.
constexpr uint32_t kMaxArguments = 9;

// Skips blanks, reads a decimal number and requires a blank or the end right after it, so 12x
// fails. A sign or a value above uint32_t fails in from_chars. On success rest starts at the blank
// after the number.
bool parse_number(std::string_view* rest, uint32_t* value) {
    const size_t start = rest->find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    const char* begin = rest->data() + start;
    const char* end = rest->data() + rest->size();
    const auto [next, ec] = std::from_chars(begin, end, *value);
    if (ec != std::errc() || (next != end && *next != ' ' && *next != '\t')) return false;
    rest->remove_prefix(static_cast<size_t>(next - rest->data()));
    return true;
}
}  // namespace

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so é, two bytes, counts once.
// Invalid sequences are not checked.
uint32_t utf8_length(std::string_view text) {
    uint32_t count = 0;
    for (const char ch : text) {
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
    }
    return count;
}

bool parse_text(std::string_view text, uint32_t argument_count, Message* message,
                std::string* error) {
    message->text.clear();
    message->insertions.clear();
    std::set<uint32_t> used;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            message->text.push_back(text[i]);
            continue;
        }
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        ++i;
        if (next == '%') {
            message->text.push_back('%');
        } else if (next >= '1' && next <= '9') {
            const auto argument = static_cast<uint32_t>(next - '0');
            if (argument > argument_count) {
                *error = "placeholder %" + std::string(1, next) + " but only " +
                         std::to_string(argument_count) + " argument(s)";
                return false;
            }
            // The insertion is a byte offset in the output text: for a %1 b the text becomes a  b,
            // with argument 1 at offset 2.
            message->insertions.push_back(
                {argument, static_cast<uint32_t>(message->text.size())});
            used.insert(argument);
        } else {
            *error = "'%' must be followed by a digit 1-9 or another '%'";
            return false;
        }
    }
    // Every placeholder lies in 1..argument_count, so the set of distinct ones reaches
    // argument_count only when each argument appears; repeats are allowed.
    if (used.size() != argument_count) {
        *error = "every argument from 1 to " + std::to_string(argument_count) +
                 " must appear in the text";
        return false;
    }
    message->argument_count = argument_count;
    return true;
}

bool parse_source(std::string_view source, std::vector<Message>* messages, std::string* error) {
    messages->clear();
    std::set<uint32_t> numbers;
    size_t line_number = 0;
    while (!source.empty()) {
        ++line_number;
        const size_t end = source.find('\n');
        std::string_view line = source.substr(0, end);
        // A last line without a newline is consumed whole. line_number also counts blank and
        // comment lines, so errors match the file's line numbers.
        source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;

        auto fail = [&](const std::string& reason) {
            *error = "line " + std::to_string(line_number) + ": " + reason;
            return false;
        };
        Message message;
        std::string_view rest = line;
        if (!parse_number(&rest, &message.number)) return fail("expected a message number");
        uint32_t argument_count = 0;
        if (!parse_number(&rest, &argument_count)) return fail("expected an argument count");
        if (argument_count > kMaxArguments) return fail("more than 9 arguments");
        const size_t text_start = rest.find_first_not_of(" \t");
        if (text_start == std::string_view::npos) return fail("the message has no text");
        rest.remove_prefix(text_start);
        std::string reason;
        if (!parse_text(rest, argument_count, &message, &reason)) return fail(reason);
        if (!numbers.insert(message.number).second) {
            return fail("message " + std::to_string(message.number) + " is defined twice");
        }
        messages->push_back(std::move(message));
    }
    return true;
}

}  // namespace kxrc
