// Loading message resources: path checks, tag search, header and table.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/kx_no_memory.h"
#include "logging/kxmres.h"
#include "logging/kxmres_detail.h"

const char kxmres_version[] = "KxMrEsVeRsIoN=1.0";

namespace {
// Positive path-check results of check_path, passed through by every path loader, so callers can
// tell them from the negative KXMRES_ codes.
constexpr int kPathNotFile = 120156;
constexpr int kPathMissing = 120151;
constexpr int kPathNotReadable = 120153;

// The first four bytes of every resource, and what find_magic looks for after a tag.
constexpr unsigned char kMagic[4] = {0, 'K', 'X', 'R'};

// zlib cannot inflate more than about 1032 bytes out of one compressed byte; a header that
// claims more is refused before anything is allocated.
constexpr uint64_t kMaxInflateRatio = 1032;

// Each later window keeps the last 1024 bytes of the one before and so advances by 3072. A match
// scanned at i < 3072 needs i + pattern + 64 <= 4096, which the pattern-size check in
// kxmres_find_tag ensures; matches from 3072 on are scanned again at i - 3072 in the next window.
constexpr size_t kScanWindow = 4096;
constexpr size_t kScanKeep = 1024;
constexpr size_t kScanStep = kScanWindow - kScanKeep;
constexpr size_t kMagicLookahead = 64;

// Little-endian: bytes 01 00 00 00 give 1, bytes 00 01 00 00 give 256.
uint32_t read_le32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

bool seek_to(FILE* file, uint64_t position) {
    // Refused before the cast to the signed off_t, so the cast cannot yield a negative offset.
    if (position > static_cast<uint64_t>(INT64_MAX)) return false;
    return fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

// The file's size, or -1 when it cannot be told.
int64_t file_size(FILE* file) {
    // Leaves the position at the end; kxmres_readtable seeks again before it reads.
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t size = ftello(file);
    return size < 0 ? -1 : static_cast<int64_t>(size);
}

// Position of the zero byte + "KXR" in bytes [from, to) of the window, or npos.
size_t find_magic(const unsigned char* window, size_t from, size_t to) {
    // i + 4 <= to keeps memcmp inside the range; a range shorter than four bytes gives npos.
    for (size_t i = from; i + sizeof kMagic <= to; ++i) {
        if (std::memcmp(window + i, kMagic, sizeof kMagic) == 0) return i;
    }
    return std::string::npos;
}
}  // namespace

kxmres_file kxmres_fopen(const char* path) {
    if (path == nullptr) return kxmres_file();
    // "e" makes glibc open the file close-on-exec; a null path gives an empty handle, which the
    // loaders report as -2.
    return kxmres_file(std::fopen(path, "rbe"));
}

void kxmres_fclose(kxmres_file* file) {
    if (file != nullptr) file->reset();
}

int kxmres_readheader(FILE* file, uint64_t start, kxmres_header* header) {
    if (file == nullptr || header == nullptr) return KXMRES_ERR_FORMAT;
    unsigned char bytes[KXMRES_HEADER_SIZE];
    if (!seek_to(file, start) || std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) {
        return KXMRES_ERR_FORMAT;
    }
    // The magic is compared on the raw bytes; the nine fields, magic included, are then decoded at
    // 4-byte steps in the order of the layout in kxmres.h, and on failure *header is left as it
    // was.
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return KXMRES_ERR_FORMAT;
    uint32_t* fields[] = {&header->magic,        &header->version,           &header->count,
                          &header->table_offset, &header->table_compressed,  &header->table_size,
                          &header->table2_offset, &header->table2_compressed, &header->table2_size};
    for (size_t i = 0; i < std::size(fields); ++i) *fields[i] = read_le32(bytes + 4 * i);
    return 0;
}

int kxmres_readtable(FILE* file, uint64_t start, uint32_t offset, uint32_t compressed,
                     uint32_t size, std::vector<unsigned char>* table) {
    if (file == nullptr || table == nullptr) return KXMRES_ERR_FORMAT;
    const int64_t total = file_size(file);
    const uint64_t begin = start + offset;
    // Bounds are checked in 64 bits. Example: a 1000-byte file with begin 900 and compressed 200
    // gives -3.
    if (total < 0 || begin > static_cast<uint64_t>(total) ||
        compressed > static_cast<uint64_t>(total) - begin) {
        return KXMRES_ERR_FORMAT;
    }
    // Example: compressed 10 with size 20000 exceeds 10 * 1032 = 10320 and is refused before any
    // buffer is allocated.
    if (compressed == 0 || size == 0 ||
        size > static_cast<uint64_t>(compressed) * kMaxInflateRatio) {
        return KXMRES_ERR_FORMAT;
    }
    return KX_guard_no_memory(KXMRES_ERR_GENERAL, [&] {
        std::vector<unsigned char> packed(compressed);
        if (!seek_to(file, begin) ||
            std::fread(packed.data(), 1, packed.size(), file) != packed.size()) {
            return KXMRES_ERR_FORMAT;
        }
        std::vector<unsigned char> inflated(size);
        uLongf inflated_size = size;
        // Inflated data longer than size fails in uncompress, shorter fails the size comparison;
        // *table is replaced only on success.
        if (uncompress(inflated.data(), &inflated_size, packed.data(), compressed) != Z_OK ||
            inflated_size != size) {
            return KXMRES_ERR_FORMAT;
        }
        *table = std::move(inflated);
        return 0;
    });
}

uint64_t kxmres_find_tag(FILE* file, const char* tag) {
    // Every failure returns 0, the resource start of an untagged file, so a missing tag makes the
    // header be read at offset 0.
    if (file == nullptr || tag == nullptr) return 0;
    std::string pattern = std::string("KXR:") + tag;
    // The pattern includes the terminating zero, so "KXR:abc" does not match inside "KXR:abcd".
    pattern.push_back('\0');
    // The pattern is 5 bytes plus the tag, so tags longer than 955 bytes are refused.
    if (pattern.size() + kMagicLookahead > kScanKeep) return 0;
    if (!seek_to(file, 0)) return 0;

    unsigned char window[kScanWindow];
    size_t filled = std::fread(window, 1, kScanWindow, file);
    uint64_t window_start = 0;
    while (filled > 0) {
        // Later windows start at kScanStep of this one; the last window has no successor and is
        // scanned to its end, or a tag in the tail of the file would be missed.
        const bool last_window = filled < kScanWindow;
        const size_t scan_end = last_window ? filled : kScanStep;
        for (size_t i = 0; i < scan_end; ++i) {
            // Near the end of a short last window the pattern may not fit, so such positions are
            // skipped.
            if (i + pattern.size() > filled ||
                std::memcmp(window + i, pattern.data(), pattern.size()) != 0) {
                continue;
            }
            const size_t after = i + pattern.size();
            const size_t limit = after + kMagicLookahead < filled ? after + kMagicLookahead : filled;
            const size_t magic = find_magic(window, after, limit);
            // The magic must begin within 64 bytes after the pattern; the result is its absolute
            // file offset.
            if (magic != std::string::npos) return window_start + magic;
        }
        if (last_window) break;
        // Keep the last kScanKeep bytes so that a tag across the boundary is still seen.
        std::memmove(window, window + kScanStep, kScanKeep);
        // When the read returns nothing, filled becomes 1024 (< 4096), so the next pass is the
        // last window.
        filled = kScanKeep + std::fread(window + kScanKeep, 1, kScanStep, file);
        window_start += kScanStep;
    }
    return 0;
}

namespace kxmres_detail {

int check_path(const char* path) {
    // Null or empty counts as missing; a trailing '/' is refused before stat is called.
    if (path == nullptr || path[0] == '\0') return kPathMissing;
    if (path[std::strlen(path) - 1] == '/') return kPathNotFile;
    struct stat info {};
    if (::stat(path, &info) != 0) {
        // EACCES from stat (no search permission on a parent directory) reports not readable; any
        // other stat failure reports missing.
        return errno == EACCES ? kPathNotReadable : kPathMissing;
    }
    // Directories, devices and other non-regular files give 120156; access then checks read
    // permission with the real user ID.
    if (!S_ISREG(info.st_mode)) return kPathNotFile;
    if (::access(path, R_OK) != 0) return kPathNotReadable;
    return 0;
}

int load(FILE* file, const char* tag, bool second_table, std::unique_ptr<kxmres_handle>* handle) {
    // A null file (failed fopen or fmemopen) gives -2 and a null handle -1.
    if (file == nullptr) return KXMRES_ERR_OPEN;
    if (handle == nullptr) return KXMRES_ERR_GENERAL;
    const uint64_t start = tag != nullptr ? kxmres_find_tag(file, tag) : 0;
    kxmres_header header;
    int status = kxmres_readheader(file, start, &header);
    if (status != 0) return status;
    const uint32_t offset = second_table ? header.table2_offset : header.table_offset;
    const uint32_t compressed = second_table ? header.table2_compressed : header.table_compressed;
    const uint32_t size = second_table ? header.table2_size : header.table_size;
    // Offset 0 means the chosen table is absent, which gives -1.
    if (offset == 0) return KXMRES_ERR_GENERAL;
    return KX_guard_no_memory(KXMRES_ERR_GENERAL, [&] {
        auto loaded = std::make_unique<kxmres_handle>();
        status = kxmres_readtable(file, start, offset, compressed, size, &loaded->table);
        if (status != 0) return status;
        // kind is KXMRES_KIND_TABLE whichever table was read; *handle changes only after the table
        // inflated.
        loaded->kind = KXMRES_KIND_TABLE;
        loaded->count = header.count;
        *handle = std::move(loaded);
        return 0;
    });
}

}  // namespace kxmres_detail

namespace {
// The last path component of a tag name.
const char* tag_of(const char* name) {
    // "a/b/msgs" gives "msgs"; a name without '/' is used whole.
    const char* slash = std::strrchr(name, '/');
    return slash != nullptr ? slash + 1 : name;
}

int load_path(const char* path, const char* tag, bool second_table,
              std::unique_ptr<kxmres_handle>* handle) {
    // The positive path codes come back without the file being opened; the file closes when the
    // local handle goes out of scope after load.
    const int status = kxmres_detail::check_path(path);
    if (status != 0) return status;
    kxmres_file file = kxmres_fopen(path);
    if (!file) return KXMRES_ERR_OPEN;
    return kxmres_detail::load(file.get(), tag, second_table, handle);
}

// A wide path in the locale's multibyte form, as "%ls" prints it; empty when it cannot be.
std::string narrow_path(const wchar_t* path) {
    if (path == nullptr) return {};
    // The first call only measures; it fails for characters the locale cannot encode, and the
    // resulting empty string makes the caller return -2.
    const int length = std::snprintf(nullptr, 0, "%ls", path);
    if (length <= 0) return {};
    std::string narrow(static_cast<size_t>(length) + 1, '\0');
    // Written into length + 1 bytes, then the resize drops the terminator.
    std::snprintf(narrow.data(), narrow.size(), "%ls", path);
    narrow.resize(static_cast<size_t>(length));
    return narrow;
}
}  // namespace

int kxmres_initA_mf(const char* path, std::unique_ptr<kxmres_handle>* handle) {
    return load_path(path, nullptr, false, handle);
}

int kxmres_initembA_mf(const char* name, const char* path, std::unique_ptr<kxmres_handle>* handle) {
    // A null name gives -1 before the path is examined.
    if (name == nullptr) return KXMRES_ERR_GENERAL;
    return load_path(path, tag_of(name), false, handle);
}

int kxmres_wcsinitA_mf(const wchar_t* path, std::unique_ptr<kxmres_handle>* handle) {
    const std::string narrow = narrow_path(path);
    // A null, empty or unconvertible path gives -2 before any path check; the second table is
    // loaded.
    if (narrow.empty()) return KXMRES_ERR_OPEN;
    return load_path(narrow.c_str(), nullptr, true, handle);
}

int kxmres_init_mem_mf(const unsigned char* data, size_t size,
                       std::unique_ptr<kxmres_handle>* handle) {
    // No path checks apply; data shorter than the 36-byte header gives -3, and the image is read
    // untagged, with the header at offset 0.
    if (data == nullptr || size < KXMRES_HEADER_SIZE) return KXMRES_ERR_FORMAT;
    // fmemopen does not write through a read-only stream, so the cast only satisfies its type.
    const kxmres_file file(fmemopen(const_cast<unsigned char*>(data), size, "rb"));
    if (!file) return KXMRES_ERR_OPEN;
    return kxmres_detail::load(file.get(), nullptr, false, handle);
}
