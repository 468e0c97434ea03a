/*
 * Reads back a zip archive for tests by walking its central directory, and checks it with the
 * external unzip program. Two small helpers read little-endian fields at byte offsets.
 * read_zip_directory uses them to find the last end-of-central-directory record, take the entry
 * count and the directory's start offset from it, then step from one central header to the next. A
 * bad signature, or a header running past the end of the file, empties the whole result rather
 * than returning the entries read so far.
 */
#include "zip_inspection.h"

#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace skarpel::testing {
namespace {

// Little-endian: the bytes 0x34 then 0x12 give 0x1234. The caller must leave two readable bytes at
// `at`.
uint32_t read_u16(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// Two 16-bit reads joined low half first: 78 56 34 12 gives 0x12345678.
uint32_t read_u32(const std::string& bytes, size_t at) {
    return read_u16(bytes, at) | read_u16(bytes, at + 2) << 16;
}

}  // namespace

std::vector<ZipEntryHeader> read_zip_directory(const std::filesystem::path& archive) {
    const std::string bytes = read_file(archive);
    const size_t end = bytes.rfind(std::string("PK\x05\x06", 4));
    // The fixed part of the end record is 22 bytes. If it does not fit after the signature, the
    // file is treated as no archive.
    if (end == std::string::npos || end + 22 > bytes.size()) return {};
    // The end record holds the total entry count at offset 10 and the start of the central
    // directory at offset 16.
    const uint32_t count = read_u16(bytes, end + 10);
    size_t at = read_u32(bytes, end + 16);
    std::vector<ZipEntryHeader> entries;
    for (uint32_t i = 0; i < count; ++i) {
        // Each central header has 46 fixed bytes and starts with its signature. A failure on
        // either check drops every entry read so far.
        if (at + 46 > bytes.size() || read_u32(bytes, at) != 0x02014b50) return {};
        ZipEntryHeader entry;
        entry.dosTime = static_cast<uint16_t>(read_u16(bytes, at + 12));
        entry.dosDate = static_cast<uint16_t>(read_u16(bytes, at + 14));
        entry.externalAttributes = read_u32(bytes, at + 38);
        const uint32_t name_length = read_u16(bytes, at + 28);
        entry.name = bytes.substr(at + 46, name_length);
        // The next header follows this one's name, extra field and comment, whose lengths sit at
        // offsets 28, 30 and 32.
        at += 46 + name_length + read_u16(bytes, at + 30) + read_u16(bytes, at + 32);
        entries.push_back(entry);
    }
    return entries;
}

bool unzip_test_passes(const std::filesystem::path& archive) {
    // Runs unzip's archive test quietly. Only the exit status decides the result.
    return run_process({"unzip", "-t", "-qq", archive.string()}).succeeded();
}

}  // namespace skarpel::testing
