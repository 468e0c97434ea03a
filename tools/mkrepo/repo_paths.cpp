/*
 * Turns description and server strings into checked paths, and looks up platforms in a fixed
 * table. The path functions work only on strings. PlatformTable builds its vector once, on the
 * first call. FindPlatform returns pointers into that static vector, so they stay valid until the
 * program exits. XvdfInfoPath derives a second info-file name from a table path.
 */
#include "repo_paths.h"

#include <algorithm>

std::optional<std::string> NormalizeInsidePath(std::string_view path) {
    if (path.empty() || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string result;
    std::size_t start = 0;
    // The loop runs once past the last '/', so the final component is handled too; "/a//./b"
    // splits into "", "a", "", ".", "b", of which only "a" and "b" are kept, giving "a/b".
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        // ".." is refused anywhere rather than resolved, so "a/../b" is null.
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!result.empty()) result += '/';
            result += part;
        }
        start = end + 1;
    }
    // Strings made only of separators and dots, such as "/" or "./", have no component left and
    // are refused.
    if (result.empty()) return std::nullopt;
    return result;
}

std::string JoinServerPath(std::string_view left, std::string_view right) {
    std::string joined(left);
    while (!joined.empty() && joined.back() == '/') joined.pop_back();
    while (!right.empty() && right.front() == '/') right.remove_prefix(1);
    // Slashes are trimmed on both sides before exactly one is put back: "/idx/" and "/a.gz" give
    // "/idx/a.gz"; an empty or "/" left gives "/a.gz".
    joined += '/';
    joined += right;
    return joined;
}

const std::vector<PlatformRow>& PlatformTable() {
    static const std::vector<PlatformRow> table = {
        {"freebsd_v62", "/idx/skarpel-freebsd_v62-int.info.gz"},
        {"linux_glibc22", "/idx/skarpel-linux_glibc22-int.info.gz"},
        {"linux_glibc22_s390", "/idx/skarpel-linux_glibc22_s390-int.info.gz"},
        {"openbsd_v39", "/idx/skarpel-openbsd_v39-int.info.gz"},
        {"solaris_sparc", "/idx/skarpel-solaris_sparc-int.info.gz"},
        {"solaris_sparc64_v8", "/idx/skarpel-solaris_sparc64_v8-int.info.gz"},
        {"linux_glibc24_x86_64", "/idx/skarpel-linux_glibc24_x86_64-int.info.gz"},
        {"macosx_x86_32", "/idx/skarpel-macosx_x86_32-int.info.gz"},
        {"macosx_x86_64", "/idx/skarpel-macosx_x86_64-int.info.gz"},
        {"win32", "/idx/skarpel-win32-int.info.gz"},
        {"win64", "/idx/skarpel-win64-int.info.gz"},
        {"win_kx13", "/idx/skarpel13-win32-int.info.gz"},
    };
    return table;
}

const PlatformRow* FindPlatform(std::string_view name) {
    const auto& table = PlatformTable();
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const PlatformRow& r) { return r.name == name; });
    return row == table.end() ? nullptr : &*row;
}

std::string XvdfInfoPath(std::string_view info_path) {
    const std::size_t slash = info_path.rfind('/');
    // Without a slash the 'x' goes at the very start: "a.gz" becomes "xa.gz".
    const std::size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
    std::string result(info_path.substr(0, name_at));
    result += 'x';
    result += info_path.substr(name_at);
    return result;
}
