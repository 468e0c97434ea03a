// Per-test scratch directories on the real file system.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace skarpel::testing {

// A fresh directory under the system's temporary directory, removed with everything in it when the
// object goes away (also when the test failed).
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Path of an entry inside the directory, as a string for C-style interfaces.
    std::string file(std::string_view name) const;
    // Writes `content` to `name` (binary, parent directories created) and returns its full path.
    std::string write(std::string_view name, std::string_view content) const;

private:
    std::filesystem::path path_;
};

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Writes `content` to `path` (binary, parent directories created) and returns the path as a string;
// throws std::runtime_error when it cannot.
std::string write_file(const std::filesystem::path& path, std::string_view content);

// Root of the source tree and of the build tree this test was built from.
std::filesystem::path source_dir();
std::filesystem::path binary_dir();

// Fixture that gives every test its own TempDir as `dir`.
class TempDirTest : public ::testing::Test {
protected:
    TempDir dir;
};

}  // namespace skarpel::testing
