// Inside the message-resource reader: parsed message records and composing the final text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "logging/kxmres.h"

namespace kxmres_detail {

struct InsertionPoint {
    uint32_t argument;  // counted from 1
    uint32_t position;  // byte position in the text
};

struct Message {
    std::string_view text;
    std::vector<InsertionPoint> insertions;
    uint32_t argument_count = 0;
};

// Finds and checks a message record: 0; -7 for a handle that is not loaded; -4 for an unknown
// number; -3 when the record points outside the table or its insertion points are out of order.
int find_message(const kxmres_handle* handle, int id, Message* message);

// Writes the text with the formatted arguments (those beyond args insert nothing) into *output as
// kxmres_vgetMessageA_mf describes. mismatch gives result 250 instead of 0 on success.
int compose(const kxmres_handle* handle, const Message& message,
            const std::vector<std::string>& args, bool mismatch, char** output,
            size_t output_size);

// Loads a resource from an open file: path checks are the caller's. tag may be null.
int load(FILE* file, const char* tag, bool second_table, std::unique_ptr<kxmres_handle>* handle);

// Path checks of the loaders: 0 or 120156, 120151, 120153.
int check_path(const char* path);

}  // namespace kxmres_detail
