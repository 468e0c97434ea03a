// Choosing the version reader for a file, and version values and texts.
#include "common/file_version.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "common/file_version_readers.h"
#include "common/file_version_text.h"
#include "common/update_codes.h"
#include "base/kx_unique_handle.h"

namespace {

using updcom_version_detail::scan_dotted_parts;

bool ends_with_any(std::string_view text, std::initializer_list<std::string_view> endings) {
    return std::any_of(endings.begin(), endings.end(),
                       [text](std::string_view ending) { return text.ends_with(ending); });
}

// The last path component in lower case.
std::string lower_file_name(std::string_view path) {
    // Only '/' separates components, and a path without one is lower-cased whole; for example
    // "/opt/Lib/LIBX.SO.1" gives "libx.so.1".
    const std::size_t slash = path.rfind('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return name;
}

// Up to the first four bytes of the file; false when it cannot be opened or holds nothing.
bool read_file_header(const char* path, std::string* header) {
    const KX_unique_file file(std::fopen(path, "rb"));
    if (!file) return false;
    std::array<char, 4> bytes{};
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    // An empty file is handled like one that cannot be opened, so no reader is chosen for it.
    if (got == 0) return false;
    header->assign(bytes.data(), got);
    return true;
}

bool is_elf_or_mach_o(std::string_view header) {
    if (header.size() >= 4 && header.substr(1, 3) == "ELF") return true;
    static constexpr std::array<std::string_view, 4> kMachO = {
        std::string_view("\xCE\xFA\xED\xFE", 4), std::string_view("\xCA\xFE\xBA\xBE", 4),
        std::string_view("\xFE\xED\xFA\xCE", 4), std::string_view("\xCF\xFA\xED\xFE", 4)};
    // Whole views are compared, so a header shorter than four bytes never matches any of these
    // four signatures.
    return std::find(kMachO.begin(), kMachO.end(), header) != kMachO.end();
}

bool read_version_by_kind(const char* path, UpdcomFileVersion* version) {
    const std::string_view given(path);
    const std::string name = lower_file_name(given);

    // The tests run in this order and the first match wins. Only the first three use the
    // lower-cased name; the later ones test the path as given, so "Config.XML" skips the ID reader
    // and falls through to the header test. A ".dat" name starting with neither "build" nor "zu"
    // also falls through.
    if (name.ends_with(".dat") && (name.starts_with("build") || name.starts_with("zu"))) {
        return UpdcomFileVersionGetDatFileVersion(path, version);
    }
    // The ".so." test catches names such as "libx.so.1". These kinds are searched in the last
    // window of the file as narrow text.
    if (ends_with_any(name, {".lz", ".so", ".dylib", ".bin", ".db", ".kxr"}) ||
        name.find(".so.") != std::string::npos) {
        return UpdcomFileVersionGetUnixFileVersion(path, version, true, false);
    }
    // ".gz" names are searched in the first window instead of the last.
    if (name.ends_with(".gz"))
        return UpdcomFileVersionGetUnixFileVersion(path, version, false, false);
    if (given.ends_with(".vxd")) return UpdcomFileVersionGetIDVersion(path, version, "FileVersion");
    if (ends_with_any(given, {".xml", ".yml"})) {
        return UpdcomFileVersionGetIDVersion(path, version, "VeRsIoNnUmBeR");
    }
    if (ends_with_any(given, {".vdf", ".rdf", ".wdf"})) {
        return UpdcomFileVersionGetVdfVersion(path, version) == 0;
    }
    if (given.ends_with(".sis")) return UpdcomFileVersionGetSisVersion(path, version) == 0;

    // A name matching none of the suffixes is sorted by its first bytes. "MZ" goes to the Win32
    // reader. Anything else gets the build-information search from the end, in UTF-16LE when the
    // header starts with the two bytes tested below and is not ELF or Mach-O.
    std::string header;
    if (!read_file_header(path, &header)) return false;
    if (header.starts_with("MZ")) return UpdcomFileVersionGetWin32FileVersion(path, version);
    const bool wide = header.starts_with("\xFF\xFE") && !is_elf_or_mach_o(header);
    return UpdcomFileVersionGetUnixFileVersion(path, version, true, wide);
}

// Keeps the low 16 bits of a part, so 70000 becomes 4464 and -1 becomes 65535.
uint64_t field(long part) {
    return static_cast<uint64_t>(part) & 0xFFFFu;
}

}  // namespace

bool UpdcomFileVersionGetFileVersion(const char* path, UpdcomFileVersion* version) {
    if (version == nullptr) return false;
    *version = UpdcomFileVersion{};
    // *version is already cleared here, so a null path also leaves it zeroed.
    if (path == nullptr) return false;
    // An exception thrown while choosing a reader, such as one from building the lower-cased name,
    // becomes a plain false.
    try {
        return read_version_by_kind(path, version);
    } catch (const std::exception&) {
        return false;
    }
}

// Example: parts 1, 2, 3, 4 give 0x0001000200030004. Each part passes through field() first, so a
// part above 65535 does not spill the way it does in the string conversion.
bool UpdcomFileVersionInitFromFile(const char* path, uint64_t* value) {
    if (value == nullptr) return false;
    *value = 0;
    UpdcomFileVersion version;
    if (!UpdcomFileVersionGetFileVersion(path, &version)) return false;
    *value = field(version.majorPart) << 48 | field(version.minorPart) << 32 |
             field(version.thirdPart) << 16 | field(version.fourthPart);
    return true;
}

int UpdcomFileVersionInitFromFileEx(const char* path, int* majorPart, int* minorPart,
                                    int* thirdPart, int* fourthPart) {
    if (majorPart == nullptr || minorPart == nullptr || thirdPart == nullptr ||
        fourthPart == nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    UpdcomFileVersion version;
    // A null out pointer and a missing version give the same code. The out values are written only
    // on success and are not cut to 16 bits.
    if (!UpdcomFileVersionGetFileVersion(path, &version)) return UPDATE_ERR_INVALID_ARGUMENT;
    *majorPart = static_cast<int>(version.majorPart);
    *minorPart = static_cast<int>(version.minorPart);
    *thirdPart = static_cast<int>(version.thirdPart);
    *fourthPart = static_cast<int>(version.fourthPart);
    return UPDATE_OK;
}

bool UpdcomFileVersionInitFromString(const char* text, uint64_t* value, int strict) {
    if (text == nullptr || value == nullptr) return false;
    const std::string_view version_text(text);
    std::array<long, 4> parts{};
    // Worked cases: "1.2.3" reads 3 parts with 2 dots, which passes strict mode and fails the
    // four-part mode. "1.2.3.4.5" reads 4 parts with 4 dots, which fails strict mode and passes
    // the other. "1.x.3.4" reads 1 part with 3 dots and fails both.
    const std::size_t read = scan_dotted_parts(version_text, parts.data(), parts.size());
    if (read == 0) return false;
    const auto dots =
        static_cast<std::size_t>(std::count(version_text.begin(), version_text.end(), '.'));
    if (strict != 0 ? read != dots + 1 : read != parts.size()) return false;
    // Each part is an int; a negative or large part spills into its neighbours.
    uint64_t result = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Parts not read stay 0 from the zeroed array. The low 32 bits of each part are taken as
        // an int and sign-extended. So a fourth part of -1 sets every bit of the value, and a
        // third part of 65536 sets bit 32, adding 1 to the minor field.
        const auto part = static_cast<int32_t>(static_cast<uint32_t>(parts[i]));
        result |= static_cast<uint64_t>(static_cast<int64_t>(part)) << (48 - 16 * i);
    }
    *value = result;
    return true;
}

KX_string UpdcomFileVersionGetVersionString(uint64_t value) {
    KX_string text;
    KX_string_printf(&text, "%u.%u.%u.%u", static_cast<unsigned>(value >> 48 & 0xFFFFu),
                     static_cast<unsigned>(value >> 32 & 0xFFFFu),
                     static_cast<unsigned>(value >> 16 & 0xFFFFu),
                     static_cast<unsigned>(value & 0xFFFFu));
    return text;
}

bool UpdcomFileVersionCheckEqual(const char* path, KX_string* versionText, const char* expected) {
    if (versionText == nullptr || expected == nullptr) return false;
    uint64_t value = 0;
    const bool read = UpdcomFileVersionInitFromFile(path, &value);
    *versionText = UpdcomFileVersionGetVersionString(value);
    return read && versionText->view() == std::string_view(expected);
}

int UpdateHelperConvertVersionStrToInt(const char* text, uint64_t* value) {
    if (text == nullptr || value == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // In strict mode the number of parts must match the dots, so "1.2" is accepted as
    // 0x0001000200000000.
    return UpdcomFileVersionInitFromString(text, value, 1) ? UPDATE_OK
                                                           : UPDATE_ERR_INVALID_ARGUMENT;
}
