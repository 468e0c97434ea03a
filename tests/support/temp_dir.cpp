/*
 * Creates a uniquely named scratch directory that is removed recursively on destruction. Also
 * provides whole-file read and write helpers, and the source and build tree roots, which
 * environment variables can override.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace skarpel::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skarpel-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place and creates the directory with owner-only
    // permissions, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const { return (path_ / name).string(); }

std::string TempDir::write(std::string_view name, std::string_view content) const {
    return write_file(path_ / name, content);
}

std::string write_file(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::create_directories(path.parent_path());
    // trunc replaces any earlier content, and binary writes the bytes without newline translation.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path.string();
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty range, so missing and empty files both read as
    // empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

static std::filesystem::path env_dir(const char* name, const char* built_in) {
    // A set environment variable wins over the path compiled in through the macro, even when it is
    // empty.
    const char* value = std::getenv(name);
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path(built_in);
}

std::filesystem::path source_dir() {
    return env_dir("SKARPEL_SOURCE_DIR", SKARPEL_TEST_SOURCE_DIR);
}
std::filesystem::path binary_dir() {
    return env_dir("SKARPEL_BINARY_DIR", SKARPEL_TEST_BINARY_DIR);
}

}  // namespace skarpel::testing
