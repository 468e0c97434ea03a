// Reading dotted decimal version text, shared by the version readers and the conversions.
#pragma once

#include <cstddef>
#include <string_view>

namespace updcom_version_detail {

// Reads up to `count` decimal numbers separated by single "." from the start of `text`, the way
// sscanf reads "%ld.%ld.%ld.%ld": blanks before a number are skipped, a sign is allowed, values
// beyond the range of long are clamped. Writes parts[0..n) and returns n, the number of parts
// read before the first mismatch.
std::size_t scan_dotted_parts(std::string_view text, long* parts, std::size_t count);

}  // namespace updcom_version_detail
