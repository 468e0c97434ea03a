// Temporary directories and free, random file names.
#include "base/kx_file_temp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <string_view>

#include "base/kx_file_util.h"
#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"

namespace {

constexpr std::string_view kTempTemplate = "KX-tmp.XXXXXX";
constexpr std::string_view kRandomMarker = "XXXXXX";
// Names tried by the fallback of KX_fn_create_temp_filename: counters 000 to 999 (decimal).
constexpr int kFallbackNames = 1000;
// Random names tried before KX_filename_unique_pattern gives up.
constexpr int kUniqueNameTries = 10000;

bool is_usable_directory(const char* path) {
    // A directory is usable only if the process can also create entries in it (write) and reach
    // them (search).
    return KX_fn_dir_exists(path) && ::access(path, W_OK | X_OK) == 0;
}

// Example: "/tmp//" becomes "/tmp", and "/" stays as it is.
std::string without_trailing_separators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string temp_directory() {
    for (const char* variable : {"TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(variable);
        // Only environment values are trimmed. The fixed candidates and the current directory
        // below are returned as they are.
        if (value != nullptr && is_usable_directory(value)) return without_trailing_separators(value);
    }
    for (const char* directory : {"/tmp", "/usr/tmp", "/var/tmp"}) {
        if (is_usable_directory(directory)) return directory;
    }
    const KX_string cwd = KX_fn_get_cwd();
    if (is_usable_directory(cwd.c_str())) return cwd.str();
    // When nothing qualifies, name_prefix gets an empty prefix, so the names it builds are
    // relative to the current directory.
    return {};
}

// The directory to make names in, with a trailing '/' unless it is empty.
std::string name_prefix(const KX_string& directory) {
    std::string prefix = KX_string_is_empty(directory) ? temp_directory() : directory.str();
    // Example: "/tmp" becomes "/tmp/".
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    return prefix;
}

bool is_name_char(unsigned char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

bool random_name(std::string* out, size_t length) {
    try {
        std::random_device source;
        out->clear();
        out->reserve(length);
        while (out->size() < length) {
            // Each 32-bit draw gives four bytes. A byte is kept only if it is an ASCII digit or
            // letter, which is 62 of the 256 values, so about one byte in four survives. Draws
            // repeat until length characters have been collected.
            const uint32_t bits = source();
            for (unsigned shift = 0; shift < 32 && out->size() < length; shift += 8) {
                const auto ch = static_cast<unsigned char>(bits >> shift);
                if (is_name_char(ch)) out->push_back(static_cast<char>(ch));
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool entry_exists(const std::string& path) {
    struct stat info {};
    // lstat is used rather than stat, so a dangling symbolic link under the candidate name still
    // counts as taken.
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

int KX_dir_mktemp(char* path_template) {
    if (path_template == nullptr) return EINVAL;
    const std::string_view text(path_template);
    if (text.size() < kRandomMarker.size() || !text.ends_with(kRandomMarker)) return EINVAL;
    // errno is cleared first so that a failure which sets no error number can be detected and
    // reported as EBADF.
    errno = 0;
    // mkdtemp rewrites the six trailing X bytes in the caller's buffer, which is why the template
    // must be writable and end in the marker.
    if (::mkdtemp(path_template) != nullptr) return 0;
    return errno != 0 ? errno : EBADF;
}

KX_string KX_dir_get_temp() {
    return KX_guard_no_memory(KX_string(), [&] { return KX_string::from(temp_directory()); });
}

KX_string KX_dir_get_temp_ex(KX_pool* /*pool*/) { return KX_dir_get_temp(); }

KX_string KX_fn_create_temp_filename(const KX_string& directory) {
    return KX_guard_no_memory(KX_string(), [&] {
        std::string name = name_prefix(directory);
        name += kTempTemplate;
        // mkstemp makes the file, which proves the name free; it is removed again at once.
        std::string made = name;
        // mkstemp rewrites the X bytes of the copy only. name keeps the literal template for the
        // fallback below.
        if (const KX_unique_fd file(::mkstemp(made.data())); file) {
            ::unlink(made.c_str());
            return KX_string::from(made);
        }
        // The fallback base still holds the literal "XXXXXX", followed directly by the process
        // number and then the counter suffix.
        const std::string base = name + std::to_string(::getpid());
        for (int counter = 0; counter < kFallbackNames; ++counter) {
            char suffix[8];
            // "%03x" prints the counter in hexadecimal with at least three digits, so counter 999
            // gives "3e7". This fits easily in the 8-byte buffer.
            std::snprintf(suffix, sizeof suffix, "%03x", static_cast<unsigned>(counter));
            const std::string candidate = base + suffix;
            // Only an existing regular file rules out a candidate. A directory or other entry with
            // that name does not.
            if (!KX_fn_regular_file_exists(candidate.c_str())) return KX_string::from(candidate);
        }
        return KX_string();
    });
}

KX_string KX_filename_unique_pattern(const KX_string& directory, int32_t length) {
    if (length < 1) return KX_string();
    return KX_guard_no_memory(KX_string(), [&] {
        const std::string prefix = name_prefix(directory);
        std::string name;
        for (int attempt = 0; attempt < kUniqueNameTries; ++attempt) {
            // A failure of the random source ends the search at once instead of using up the
            // remaining tries.
            if (!random_name(&name, static_cast<size_t>(length))) break;
            const std::string candidate = prefix + name;
            if (!entry_exists(candidate)) return KX_string::from(candidate);
        }
        return KX_string();
    });
}

bool KX_generate_random_name(KX_string* out, int32_t length, bool /*reseed*/) {
    // A null string value is rejected as well as a null pointer. Length 0 is accepted and gives an
    // empty name.
    if (out == nullptr || out->is_null() || length < 0) return false;
    return KX_guard_no_memory(false, [&] {
        std::string name;
        if (!random_name(&name, static_cast<size_t>(length))) return false;
        KX_string value = KX_string::from(name);
        // A size mismatch means KX_string::from could not hold the name. In that case *out is left
        // untouched.
        if (value.size() != name.size()) return false;
        *out = std::move(value);
        return true;
    });
}
