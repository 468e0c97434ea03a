/*
 * Decides whether an index file's OS filter applies to this machine. A fixed tree maps each known
 * OS name to the parent "ALL". The machine's own name is chosen at compile time from platform
 * macros. CheckOs starts at that name and climbs through parents until a filter name matches, the
 * tree lacks the name, or an empty parent ends the walk. Parsing, checking and validation all
 * split filters with the same helper. The user-agent fields are built separately from a
 * distribution release file, the glibc version and uname, all upper-cased.
 */
#include "common/os_checker.h"

#include <gnu/libc-version.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"
#include "common/update_codes.h"

namespace {

// Each entry becomes a child of "ALL" in the version tree. If the build's name is missing from
// this list, CheckOs can only succeed through a filter that names ALL.
constexpr const char* kKnownOsNames[] = {
    "LINUX_GLIBC22_I386",  "LINUX_GLIBC22_PPC", "LINUX_GLIBC22_S390", "LINUX_GLIBC22_X64",
    "LINUX_GLIBC20_I386",  "FREEBSD_6_I386",    "FREEBSD_5_I386",     "FREEBSD_4_I386",
    "OPENBSD_39_I386",     "OPENBSD_34_I386",   "NETBSD_16_I386",     "SOLARIS_7_SPARC",
    "SOLARIS_7_SPARC_X64", "SOLARIS_9_I386",    "MACOS_105_I386",     "MACOS_106_X64",
};

// Tried in this order. The first file that opens decides the result, even when its first line
// cannot be read.
constexpr const char* kReleaseFiles[] = {
    "/etc/redhat-release",    "/etc/mandrake-release", "/etc/mandrakelinux-release",
    "/etc/fedora-release",    "/etc/SuSE-release",     "/etc/debian_version",
    "/etc/slackware-version", "/etc/gentoo-release",   "/etc/turbolinux-release",
};

// The OS name of the platform the compiler builds for, from its predefined macros.
constexpr const char* computer_version_string() {
#if defined(__linux__)
#if defined(__x86_64__)
    return "LINUX_GLIBC22_X64";
#elif defined(__i386__)
#if defined(__GLIBC__) && __GLIBC__ == 2 && __GLIBC_MINOR__ < 2
    return "LINUX_GLIBC20_I386";
#else
    return "LINUX_GLIBC22_I386";
#endif
#elif defined(__s390__) || defined(__s390x__)
    return "LINUX_GLIBC22_S390";
#elif defined(__powerpc__) || defined(__powerpc64__)
    return "LINUX_GLIBC22_PPC";
#else
    // Empty on an unknown Linux architecture, so the walk in CheckOs never starts.
    return "";
#endif
#elif defined(__FreeBSD__) && defined(__i386__)
#if __FreeBSD__ >= 6
    return "FREEBSD_6_I386";
#elif __FreeBSD__ == 5
    return "FREEBSD_5_I386";
#else
    return "FREEBSD_4_I386";
#endif
#elif defined(__OpenBSD__) && defined(__i386__)
    return "OPENBSD_39_I386";
#elif defined(__NetBSD__) && defined(__i386__)
    return "NETBSD_16_I386";
#elif defined(__sun) && (defined(__sparcv9) || defined(__sparc64__))
    return "SOLARIS_7_SPARC_X64";
#elif defined(__sun) && defined(__sparc)
    return "SOLARIS_7_SPARC";
#elif defined(__sun) && defined(__i386)
    return "SOLARIS_9_I386";
#elif defined(__APPLE__) && defined(__x86_64__)
    return "MACOS_106_X64";
#elif defined(__APPLE__) && defined(__i386__)
    return "MACOS_105_I386";
#else
    // Same empty result for any other platform.
    return "";
#endif
}

// Splits on ',' and drops empty items, so "A,,B," gives "A" and "B". The loop runs while start <=
// size so the item after the last comma is still taken. The views point into `filter`, which must
// outlive them.
std::vector<std::string_view> split_filter(std::string_view filter) {
    std::vector<std::string_view> names;
    size_t start = 0;
    while (start <= filter.size()) {
        size_t end = filter.find(',', start);
        if (end == std::string_view::npos) end = filter.size();
        if (end > start) names.push_back(filter.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

bool contains(const std::vector<std::string_view>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Linear search by exact key, with case compared. A null tree finds nothing.
const UpdcomStringMapElement* find_in_tree(const UpdcomStringMap* tree, std::string_view name) {
    if (tree == nullptr) return nullptr;
    for (const UpdcomStringMapElement& element : tree->elements) {
        if (element.key.view() == name) return &element;
    }
    return nullptr;
}

// Appends `text` upper-cased to *out.
bool append_upper(KX_string* out, const std::string& text) {
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    // Appends to what *out already holds rather than replacing it.
    return KX_string_append_char_buf(out, upper.data(), static_cast<uint32_t>(upper.size()));
}

// "DISTRO RELEASE <line> " from the first readable release file, or nothing.
std::string distribution_release(const char* const* files, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const KX_unique_file file(std::fopen(files[i], "r"));
        if (!file) continue;
        char line[1024];
        // A file that opens but has no readable first line ends the search with no distribution
        // text.
        if (std::fgets(line, sizeof line, file.get()) == nullptr) return {};
        std::string_view text(line);
        const size_t first = text.find_first_not_of("\r\n\t ");
        const size_t last = text.find_last_not_of("\r\n\t ");
        // Surrounding CR, LF, tabs and blanks are trimmed. A line holding only these becomes
        // empty.
        text = first == std::string_view::npos ? std::string_view()
                                               : text.substr(first, last - first + 1);
        // The trailing blank separates this text from the "GLIBC " that the caller appends.
        return "DISTRO RELEASE " + std::string(text) + " ";
    }
    return {};
}

}  // namespace

int UpdcomOsCheckerInitVersionTree(UpdcomStringMap** tree) {
    if (tree == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    UpdcomStringMap* made = nullptr;
    int result = UpdcomStringMapInit(&made);
    if (result != UPDATE_OK) return result;
    const KX_string root = KX_string::from(UPDCOM_OS_ALL);
    // The root is added first with an empty parent; the empty parent is what ends the upward walk
    // in CheckOs.
    result = UpdcomStringMapAddElement(made, root, KX_string(), UPDCOM_STRMAP_ADD_ALWAYS, 0);
    for (const char* name : kKnownOsNames) {
        // Stops at the first failing add. Any failure, whatever its code, is reported as 557 after
        // the partial map is freed, and *tree is left untouched.
        if (result != UPDATE_OK) break;
        result = UpdcomStringMapAddElement(made, KX_string::from(name), root,
                                           UPDCOM_STRMAP_ADD_ALWAYS, 0);
    }
    if (result != UPDATE_OK) {
        UpdcomStringMapUninit(&made);
        return UPDATE_ERR_NO_MEMORY;
    }
    *tree = made;
    return UPDATE_OK;
}

int UpdcomOsCheckerUninitVersionTree(UpdcomStringMap** tree) {
    if (tree == nullptr || *tree == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomStringMapUninit(tree);
}

int UpdcomOsCheckerGetComputerVersionString(KX_string* out) {
    if (out == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    *out = KX_string::from(computer_version_string());
    return UPDATE_OK;
}

int UpdcomOsCheckerParseOsString(KX_strarray** list, const KX_string& filter) {
    // *list must be null on entry, so an existing list is never overwritten.
    if (list == nullptr || *list != nullptr || filter.empty()) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        KX_strarray* names = KX_strarray_make(0);
        if (names == nullptr) return UPDATE_ERR_NO_MEMORY;
        for (std::string_view name : split_filter(filter.view())) {
            // On a failed add the partial list is destroyed and *list is not written.
            if (!KX_dynarray_add(names, KX_string::from(name))) {
                KX_dynarray_destroy(names);
                return UPDATE_ERR_NO_MEMORY;
            }
        }
        *list = names;
        return UPDATE_OK;
    });
}

bool UpdcomOsCheckerCheckOs(const UpdcomStringMap* tree, const KX_string& filter) {
    if (filter.empty()) return false;
    return KX_guard_no_memory(false, [&] {
        const std::vector<std::string_view> names = split_filter(filter.view());
        // The ALL check comes before any tree access, so it succeeds even with a null tree or an
        // empty build name.
        if (contains(names, UPDCOM_OS_ALL)) return true;
        // Example: on an x86-64 Linux build with filter "FREEBSD_6_I386", the first step finds
        // "LINUX_GLIBC22_X64", which is not in the filter. The walk climbs to "ALL", which is
        // found but not listed, then reaches its empty parent, and the result is false.
        std::string_view name = computer_version_string();
        // Each step climbs one level; the bound guards against a tree that loops.
        for (size_t steps = 0; !name.empty() && tree != nullptr && steps <= tree->elements.size();
             ++steps) {
            const UpdcomStringMapElement* element = find_in_tree(tree, name);
            // A name missing from the tree ends the walk with false, even if an ancestor would
            // have matched.
            if (element == nullptr) return false;
            if (contains(names, name)) return true;
            name = element->value.view();
        }
        return false;
    });
}

bool UpdcomOsCheckerValidateOsString(const UpdcomStringMap* tree, const KX_string& filter) {
    if (filter.empty()) return false;
    return KX_guard_no_memory(false, [&] {
        for (std::string_view name : split_filter(filter.view())) {
            // With a null tree every name is unknown, so any non-empty filter gives false.
            if (find_in_tree(tree, name) == nullptr) return false;
        }
        return true;
    });
}

int UpdcomOsCheckerGetUserAgentOsAndOsInfoEx(KX_string* os, KX_string* os_info,
                                             const char* const* release_files, size_t count) {
    if (os == nullptr || os_info == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return KX_guard_no_memory(UPDATE_ERR_NO_MEMORY, [&] {
        std::string info =
            distribution_release(release_files, release_files != nullptr ? count : 0);
        info += "GLIBC ";
        info += gnu_get_libc_version();
        if (!append_upper(os_info, info)) return UPDATE_ERR_NO_MEMORY;
        struct utsname names {};
        // If uname fails, *os is left unchanged and the result is still 0.
        if (uname(&names) == 0) {
            const std::string system =
                std::string(names.sysname) + " " + names.machine + " " + names.release;
            if (!append_upper(os, system)) return UPDATE_ERR_NO_MEMORY;
        }
        return UPDATE_OK;
    });
}

int UpdcomOsCheckerGetUserAgentOsAndOsInfo(KX_string* os, KX_string* os_info) {
    // Uses the built-in release-file list in its fixed order.
    return UpdcomOsCheckerGetUserAgentOsAndOsInfoEx(os, os_info, kReleaseFiles,
                                                    std::size(kReleaseFiles));
}
