// Version readers by kind of file.
#include "common/file_version_readers.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "common/file_version_text.h"
#include "base/kx_unique_handle.h"

namespace {

using updcom_version_detail::scan_dotted_parts;

// Build-information window. UTF-16LE text uses twice this many bytes so that the same characters
// fit.
constexpr std::size_t kBuildInfoWindow = 10240;
constexpr std::size_t kKeyWindow = 512;
constexpr std::size_t kDefinitionHeader = 100;
constexpr long kSisVersionOffset = 40;
constexpr std::size_t kSisVersionBytes = 8;
// One fgets piece. The buffer holds one more byte for the terminating zero, so longer lines arrive
// split.
constexpr std::size_t kDatLinePiece = 1023;


KX_unique_file open_for_reading(const char* path) {
    // A null path gives an empty handle, so each caller's single `!file` test also covers a null
    // path.
    return KX_unique_file(path != nullptr ? std::fopen(path, "rb") : nullptr);
}

bool file_size(std::FILE* file, std::size_t* size) {
    struct stat info {};
    // The size comes from the open descriptor, and a negative st_size is rejected.
    if (::fstat(::fileno(file), &info) != 0 || info.st_size < 0) return false;
    *size = static_cast<std::size_t>(info.st_size);
    return true;
}

// Reads up to `count` bytes at `offset`; false when the seek or the read fails.
bool read_at(std::FILE* file, std::size_t offset, std::size_t count, std::string* bytes) {
    // A short read at end of file is not an error. The string is cut to the bytes read and only
    // ferror fails, so callers that need a full block check the size themselves.
    if (::fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
    bytes->resize(count);
    const std::size_t got = std::fread(bytes->data(), 1, count, file);
    bytes->resize(got);
    return std::ferror(file) == 0;
}

// The version parts of `text` ("a.b.c.d", up to four parts).
UpdcomFileVersion version_from_text(std::string_view text) {
    std::array<long, 4> parts{};
    scan_dotted_parts(text, parts.data(), parts.size());
    return UpdcomFileVersion{parts[0], parts[1], parts[2], parts[3]};
}

// Puts a zero byte after each byte, which yields UTF-16LE only for ASCII input such as the tags;
// "<FIB_" becomes 10 bytes.
std::string to_utf16le(std::string_view text) {
    std::string wide;
    for (char ch : text) {
        wide += ch;
        wide += '\0';
    }
    return wide;
}

struct BuildInfoTags {
    std::string_view opening;
    std::string_view closing;
};

// Tried in this order at every "<FIB_".
constexpr std::array<BuildInfoTags, 4> kBuildInfoTags = {{
    {"<FIB_EXECUTABLE>", "</FIB_EXECUTABLE>"},
    {"<FIB_SHARED_LIBRARY>", "</FIB_SHARED_LIBRARY>"},
    {"<FIB_MODULE_LIBRARY>", "</FIB_MODULE_LIBRARY>"},
    {"<FIB_UTILITY>", "</FIB_UTILITY>"},
}};

// The text of the first build-information block in `window`, or false.
bool find_build_info_block(const std::string& window, bool wide, std::string* block) {
    auto encode = [wide](std::string_view text) {
        return wide ? to_utf16le(text) : std::string(text);
    };
    const std::string start = encode("<FIB_");
    // Every "<FIB_" position is tried in turn, and at each one the four tag kinds are tried in
    // table order. An opening tag with no later closing tag moves on to the next kind, then to the
    // next position. The first complete block wins.
    for (std::size_t at = window.find(start); at != std::string::npos;
         at = window.find(start, at + 1)) {
        for (const BuildInfoTags& tags : kBuildInfoTags) {
            const std::string opening = encode(tags.opening);
            if (window.compare(at, opening.size(), opening) != 0) continue;
            const std::size_t text_start = at + opening.size();
            const std::size_t closing_at = window.find(encode(tags.closing), text_start);
            if (closing_at == std::string::npos) continue;
            *block = window.substr(text_start, closing_at - text_start);
            // In wide mode all zero bytes are dropped, which turns UTF-16LE ASCII back into narrow
            // text before the item search.
            if (wide) std::erase(*block, '\0');
            return true;
        }
    }
    return false;
}

// The first blank-separated item of the block that begins with "VERSION=".
bool find_version_item(std::string_view block, std::string_view* item) {
    static constexpr std::string_view kSeparators = "\t\n\r ";
    static constexpr std::string_view kVersionItem = "VERSION=";
    std::size_t at = 0;
    while (at < block.size()) {
        const std::size_t begin = block.find_first_not_of(kSeparators, at);
        if (begin == std::string_view::npos) break;
        std::size_t end = block.find_first_of(kSeparators, begin);
        if (end == std::string_view::npos) end = block.size();
        const std::string_view word = block.substr(begin, end - begin);
        if (word.starts_with(kVersionItem)) {
            *item = word.substr(kVersionItem.size());
            return true;
        }
        at = end;
    }
    return false;
}

char lower(char ch) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
}

// A plain scan that tries each start position. An empty key, or a key longer than the text, gives
// npos.
std::size_t find_nocase(std::string_view text, std::string_view key) {
    if (key.empty() || key.size() > text.size()) return std::string_view::npos;
    for (std::size_t at = 0; at + key.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < key.size() && lower(text[at + i]) == lower(key[i])) ++i;
        if (i == key.size()) return at;
    }
    return std::string_view::npos;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    // Equal lengths plus a match at position 0 mean the two texts are equal ignoring case.
    return a.size() == b.size() && find_nocase(a, b) == 0;
}

// The next token of `text` from *at: leading delimiters skipped, ended by a delimiter (which is
// consumed, as strtok does) or the end of the text.
bool next_token(std::string_view text, std::size_t* at, std::string_view delimiters,
                std::string_view* token) {
    const std::size_t begin = text.find_first_not_of(delimiters, *at);
    if (begin == std::string_view::npos) {
        *at = text.size();
        return false;
    }
    std::size_t end = text.find_first_of(delimiters, begin);
    *token = text.substr(begin, (end == std::string_view::npos ? text.size() : end) - begin);
    *at = end == std::string_view::npos ? text.size() : end + 1;
    return true;
}

}  // namespace

bool UpdcomFileVersionGetUnixFileVersion(const char* path, UpdcomFileVersion* version, bool fromEnd,
                                         bool wide) {
    if (version == nullptr) return false;
    try {
        KX_unique_file file = open_for_reading(path);
        std::size_t size = 0;
        if (!file || !file_size(file.get(), &size)) return false;
        const std::size_t window_size = wide ? 2 * kBuildInfoWindow : kBuildInfoWindow;
        std::size_t offset = 0;
        // The window is taken from the end only when the file is at least that large; otherwise
        // the file is read from offset 0. Example: a 50000-byte narrow file with fromEnd reads
        // bytes 39760 to 49999, and a 4000-byte file reads all 4000.
        if (size >= window_size && fromEnd) offset = size - window_size;
        std::string window;
        if (!read_at(file.get(), offset, std::min(size, window_size), &window)) return false;

        std::string block;
        std::string_view item;
        if (!find_build_info_block(window, wide, &block)) return false;
        // Success needs only the item, so "VERSION=" with no number still fills 0.0.0.0.
        if (!find_version_item(block, &item)) return false;
        *version = version_from_text(item);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool UpdcomFileVersionGetIDVersion(const char* path, UpdcomFileVersion* version, const char* key) {
    if (version == nullptr || key == nullptr) return false;
    try {
        KX_unique_file file = open_for_reading(path);
        std::size_t size = 0;
        if (!file || !file_size(file.get(), &size) || size < kKeyWindow) return false;
        std::string tail;
        // Only the last 512 bytes are searched, case-insensitively, and the first occurrence there
        // wins.
        if (!read_at(file.get(), size - kKeyWindow, kKeyWindow, &tail)) return false;
        const std::string_view key_text(key);
        const std::size_t at = find_nocase(tail, key_text);
        if (at == std::string_view::npos) return false;
        // The key is followed by one separator such as ":" or "=".
        const std::size_t value_at = std::min(tail.size(), at + key_text.size() + 1);
        *version = version_from_text(std::string_view(tail).substr(value_at));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int UpdcomFileVersionGetVdfVersion(const char* path, UpdcomFileVersion* version) {
    if (version == nullptr) return -1;
    try {
        KX_unique_file file = open_for_reading(path);
        std::string header;
        // All 100 bytes must be present, so a shorter file fails even when it contains the label.
        if (!file || !read_at(file.get(), 0, kDefinitionHeader, &header) ||
            header.size() < kDefinitionHeader) {
            return -1;
        }
        static constexpr std::string_view kLabel = "Version:";
        const std::size_t label_at = header.find(kLabel);
        if (label_at == std::string::npos) return -1;
        const std::size_t end = header.find('\r', label_at + kLabel.size());
        if (end == std::string::npos) return -1;
        const std::size_t begin = std::min(end, label_at + kLabel.size() + 1);
        *version = version_from_text(std::string_view(header).substr(begin, end - begin));
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

int UpdcomFileVersionGetSisVersion(const char* path, UpdcomFileVersion* version) {
    if (version == nullptr) return -1;
    try {
        KX_unique_file file = open_for_reading(path);
        std::string bytes;
        // All 8 bytes must be read. Only bytes 0, 2 and 4 are used, each as a signed byte, so 0xC8
        // becomes -56.
        if (!file || !read_at(file.get(), kSisVersionOffset, kSisVersionBytes, &bytes) ||
            bytes.size() < kSisVersionBytes) {
            return -1;
        }
        auto signed_byte = [&bytes](std::size_t i) {
            return static_cast<long>(static_cast<signed char>(bytes[i]));
        };
        *version = UpdcomFileVersion{signed_byte(0), signed_byte(2), 0, signed_byte(4)};
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

bool UpdcomFileVersionGetDatFileVersion(const char* path, UpdcomFileVersion* version) {
    if (version == nullptr) return false;
    try {
        KX_unique_file file = open_for_reading(path);
        if (!file) return false;
        std::array<char, kDatLinePiece + 1> buffer{};
        // Each fgets piece is handled as a line. A line over 1023 bytes continues as further
        // pieces, and a piece ends early at a zero byte because the view is built from the C
        // string.
        while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), file.get()) != nullptr) {
            const std::string_view line(buffer.data());
            std::size_t at = 0;
            std::string_view key;
            if (!next_token(line, &at, "\t =", &key) || !equal_nocase(key, "productversion")) {
                continue;
            }
            std::string_view value;
            if (!next_token(line, &at, "\r\n\t =", &value)) value = {};
            *version = version_from_text(value);
            return true;
        }
        // Reached at end of file or on a read error, with no matching line.
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool UpdcomFileVersionGetWin32FileVersion(const char* /*path*/, UpdcomFileVersion* /*version*/) {
    return false;
}
