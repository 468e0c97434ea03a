// Writing a message resource file (the layout is described in src/logging/kxmres.h).
#pragma once

#include <string>
#include <vector>

#include "kxrc_source.h"

namespace kxrc {

// The inflated message table: records for numbers 0..max, then the message data.
std::string build_table(const std::vector<Message>& messages);

// A whole resource: header and the compressed table (the second table entry points at the same
// bytes). Returns false when compression fails.
bool build_resource(const std::vector<Message>& messages, std::string* resource);

// Writes the resource through a temporary file renamed into place. False with *error set.
bool write_resource_file(const std::string& path, const std::string& resource, std::string* error);

}  // namespace kxrc
