/*
 * Locates the running program from its start name. A name with "/" is followed through symbolic
 * links as it is; any other is tried against each PATH entry until one resolves to an executable
 * regular file. The result is copied to the C heap. The home directory is cut from the result's
 * real path, and the full name joins that directory to the start name's last component.
 */
#include "common/program_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"
#include "common/text_util.h"

namespace {


char* heap_copy(std::string_view text) noexcept {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

bool is_executable_file(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// Follows symbolic links from `path` to an executable regular file; empty when there is none.
std::string resolve_path(std::string path) {
    // Each round lstats one path and follows at most one link, so 41 rounds allow a chain of 40
    // links before the loop gives up empty.
    for (int links = 0; links <= UPDCOM_MAX_SYMLINKS; ++links) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) return {};
        if (S_ISREG(info.st_mode)) return is_executable_file(path) ? path : std::string();
        if (!S_ISLNK(info.st_mode)) return {};
        const KX_unique_malloc target(UpdcomUtilsReadLinkMalloc(path.c_str()));
        if (!target) return {};
        if (target.get()[0] == '/') {
            path = target.get();
        } else {
            // A relative target replaces the link's last component: "/usr/bin/tool" pointing at
            // "../lib/tool" becomes "/usr/bin/../lib/tool"; a link name without "/" takes the
            // target as it stands.
            const size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                   target.get();
        }
    }
    return {};  // too many links, or a cycle
}

// Colons, control characters, blanks, DEL and every byte above 127 end a PATH entry, so an entry
// holding a space is split there.
bool ends_path_entry(unsigned char ch) { return ch == ':' || ch <= ' ' || ch == 127 || ch > 127; }

std::string search_path(std::string_view name) {
    const char* value = std::getenv("PATH");
    if (value == nullptr) return {};
    const std::string entries(value);
    size_t start = 0;
    while (start < entries.size()) {
        size_t end = start;
        while (end < entries.size() && !ends_path_entry(static_cast<unsigned char>(entries[end]))) {
            ++end;
        }
        // Empty entries, such as the one in "::", are skipped rather than read as the current
        // directory.
        if (end > start) {
            std::string candidate = entries.substr(start, end - start) + "/" + std::string(name);
            struct stat info {};
            // stat follows links, so a dangling candidate is passed over; a candidate that
            // resolves to nothing executable lets the search go on.
            if (stat(candidate.c_str(), &info) == 0) {
                std::string resolved = resolve_path(std::move(candidate));
                if (!resolved.empty()) return resolved;
            }
        }
        start = end + 1;
    }
    return {};
}

}  // namespace

char* UpdcomUtilsReadLinkMalloc(const char* path) {
    if (path == nullptr) return nullptr;
    // readlink neither terminates the text nor reports truncation except by filling the buffer, so
    // a length equal to the size retries with twice the room, from 256 bytes up to 1 MiB.
    for (size_t size = 256; size <= (size_t{1} << 20); size *= 2) {
        KX_unique_malloc buffer(static_cast<char*>(std::malloc(size)));
        if (!buffer) return nullptr;
        const ssize_t length = readlink(path, buffer.get(), size);
        if (length < 0) return nullptr;
        if (static_cast<size_t>(length) < size) {
            buffer.get()[length] = '\0';
            return buffer.release();
        }
    }
    return nullptr;
}

void UpdcomUtilsReadLinkFree(char* text) { std::free(text); }

char* UpdcomUtilsResolveArgv0(const char* start_name) {
    if (start_name == nullptr || *start_name == '\0') return nullptr;
    return KX_guard_no_memory(nullptr, [&] {
        const std::string_view name(start_name);
        const std::string found = name.find('/') != std::string_view::npos
                                      ? resolve_path(std::string(name))
                                      : search_path(name);
        return found.empty() ? nullptr : heap_copy(found);
    });
}

bool UpdcomUtilsIsPathSeparator(char ch) { return ch == '/' || ch == ':' || ch == '\\'; }

int UpdcomUtilsGetHomedir(const char* start_name, char** directory) {
    if (directory == nullptr) return EINVAL;
    *directory = nullptr;
    KX_unique_malloc program(UpdcomUtilsResolveArgv0(start_name));
    if (!program) return EINVAL;
    KX_unique_malloc real(realpath(program.get(), nullptr));
    if (real) program = std::move(real);
    std::string_view path(program.get());
    size_t cut = path.size();
    while (cut > 0 && !UpdcomUtilsIsPathSeparator(path[cut - 1])) --cut;
    *directory = heap_copy(path.substr(0, cut));
    return *directory != nullptr ? 0 : ENOMEM;
}

KX_string UpdcomUtilsGetFullProgramName(const char* start_name) {
    char* directory = nullptr;
    if (UpdcomUtilsGetHomedir(start_name, &directory) != 0) return KX_string();
    const KX_unique_malloc owned(directory);
    const std::string_view name(start_name);
    const size_t slash = name.rfind('/');
    // The name comes from the start name, not the resolved file: "./tool" linked to
    // "/opt/x/tool.bin" gives "/opt/x/tool".
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    return KX_guard_no_memory(
        KX_string(), [&] { return KX_string::from(std::string(owned.get()) + std::string(last)); });
}
