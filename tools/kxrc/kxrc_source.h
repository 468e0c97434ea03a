// Reading the message source: one message a line.
//
//   # a comment; blank lines are skipped
//   <number> <argument count> <text>
//
// The text runs to the end of the line. "%1" ... "%9" insert the argument with that number,
// "%%" is a percent sign; any other '%' is an error. Every argument from 1 to the count must be
// used at least once. Numbers may appear only once. The logger ends each line itself, so a text
// carries no line break.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kxrc {

struct Insertion {
    uint32_t argument;  // counted from 1
    uint32_t position;  // byte position in the text
};

struct Message {
    uint32_t number = 0;
    uint32_t argument_count = 0;
    std::string text;  // without placeholders
    std::vector<Insertion> insertions;
};

// Parses a whole source. On failure returns false and sets *error to "line N: reason".
bool parse_source(std::string_view source, std::vector<Message>* messages, std::string* error);

// Parses the text part of one message line (placeholders into insertions).
bool parse_text(std::string_view text, uint32_t argument_count, Message* message,
                std::string* error);

// Number of UTF-8 characters in a text.
uint32_t utf8_length(std::string_view text);

}  // namespace kxrc
