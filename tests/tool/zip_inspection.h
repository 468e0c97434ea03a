// Reading back what the archive writer made: the central directory of a zip file, and unzip.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace skarpel::testing {

struct ZipEntryHeader {
    std::string name;
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint32_t externalAttributes = 0;
};

// The entries of the central directory, in archive order; empty when the file is not a zip
// archive with a plain (not zip64) end record.
std::vector<ZipEntryHeader> read_zip_directory(const std::filesystem::path& archive);

// Runs "unzip -t -qq" on the archive; true when it passes.
bool unzip_test_passes(const std::filesystem::path& archive);

}  // namespace skarpel::testing
