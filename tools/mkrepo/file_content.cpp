/*
 * Generates deterministic file contents from a seed. GenerateContent fills the size block by
 * block, each block from its own seed, with either random bytes or lines of words. ShapeContent
 * then writes an ELF or PE header at the front and a version block at the end. Altered blocks get
 * a different seed, so two specs with the same seed differ only where blocks are altered or
 * shaped.
 */
#include "file_content.h"

#include <array>
#include <cstring>
#include <string_view>

namespace {

// splitmix64: a small generator whose output depends only on its seed.
class SeededBytes {
public:
    explicit SeededBytes(uint64_t seed) : state_(seed) {}

    // Each call advances the state by a fixed step and mixes it; the same seed always yields the
    // same sequence.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

private:
    uint64_t state_;
};

constexpr std::array<std::string_view, 32> kWords = {
    "update", "engine", "module", "scanner", "signature", "definition", "archive", "bundle",
    "server", "index", "digest", "version", "platform", "install", "delta", "patch",
    "kestrix", "file", "offline", "daemon", "library", "config", "report", "heuristic",
    "pattern", "virus", "quarantine", "mirror", "release", "build", "check", "stream"};

// One 4096-byte block of filler; the block's own seed makes blocks independent of each other, so
// that an older version can share most blocks with the newer one.
void fill_block(ContentFill fill, uint64_t block_seed, char* out, std::size_t length) {
    SeededBytes random(block_seed);
    std::size_t at = 0;
    if (fill == ContentFill::random) {
        while (at < length) {
            // Random fill: each value gives 8 bytes, lowest first, and the last value of a block
            // is cut where the block ends.
            uint64_t value = random.next();
            for (int i = 0; i < 8 && at < length; ++i, value >>= 8) out[at++] = static_cast<char>(value & 0xFF);
        }
        return;
    }
    std::size_t words_on_line = 0;
    while (at < length) {
        // Text fill picks one of the 32 words, then writes a space, or a newline after every 12th
        // word. A word or separator can be cut at the block end.
        const std::string_view word = kWords[random.next() % kWords.size()];
        for (std::size_t i = 0; i < word.size() && at < length; ++i) out[at++] = word[i];
        if (at < length) out[at++] = ++words_on_line % 12 == 0 ? '\n' : ' ';
    }
}

uint64_t block_seed(uint64_t seed, uint64_t index, bool altered) {
    SeededBytes mix(seed * 0x100000001B3ull + index);
    // Depends only on seed and block index; the altered flag flips bits so that one block changes
    // without touching its neighbours.
    return mix.next() ^ (altered ? 0xA5A5A5A5A5A5A5A5ull : 0);
}

// These helpers overwrite in place; the caller has already sized bytes to cover them.
void put_le16(std::string* bytes, std::size_t at, uint16_t value) {
    (*bytes)[at] = static_cast<char>(value & 0xFF);
    (*bytes)[at + 1] = static_cast<char>(value >> 8);
}

void put_le32(std::string* bytes, std::size_t at, uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put_bytes(std::string* bytes, std::size_t at, std::string_view text) {
    std::memcpy(bytes->data() + at, text.data(), text.size());
}

constexpr std::size_t kElfHeaderBytes = 64;
constexpr std::size_t kPeHeaderAt = 0x80;
constexpr std::size_t kPeHeadersEnd = 0x180;

void shape_elf(std::string* bytes) {
    // 64-bit little-endian, current version, Linux ABI, shared object for x86-64.
    std::string header(kElfHeaderBytes, '\0');
    put_bytes(&header, 0, "\x7f" "ELF");
    header[4] = 2;
    header[5] = 1;
    header[6] = 1;
    put_le16(&header, 16, 3);
    put_le16(&header, 18, 0x3E);
    put_le32(&header, 20, 1);
    put_le16(&header, 52, kElfHeaderBytes);
    put_bytes(bytes, 0, header);
}

void shape_pe(std::string* bytes) {
    // DOS header pointing at a PE32 header whose checksum and certificate-table entry are 0.
    std::string header(kPeHeadersEnd, '\0');
    put_bytes(&header, 0, "MZ");
    // Offset 60 of the DOS header holds where the PE header starts.
    put_le32(&header, 60, kPeHeaderAt);
    put_bytes(&header, kPeHeaderAt, std::string_view("PE\0\0", 4));
    put_le16(&header, kPeHeaderAt + 4, 0x14C);
    put_le16(&header, kPeHeaderAt + 20, 0xE0);
    put_le16(&header, kPeHeaderAt + 24, 0x10B);
    put_le32(&header, kPeHeaderAt + 116, 16);  // number of data-directory entries
    put_bytes(bytes, 0, header);
}

std::size_t header_bytes(ContentKind kind) {
    switch (kind) {
        case ContentKind::elf: return kElfHeaderBytes;
        case ContentKind::pe: return kPeHeadersEnd;
        case ContentKind::data: return 0;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

}  // namespace

void ShapeContent(ContentKind kind, const std::string& version, std::string* bytes) {
    // For version "1.2" the block is 24 + 3 + 17 + 1 = 45 bytes.
    const std::string block =
        version.empty() ? std::string() : "<FIB_EXECUTABLE>VERSION=" + version + "</FIB_EXECUTABLE>\n";
    const std::size_t needed = header_bytes(kind) + block.size();
    // Padding with '\n' up to header plus block keeps the two from overlapping. A PE file with
    // that version is at least 384 + 45 = 429 bytes, even when generated with size 0.
    if (bytes->size() < needed) bytes->resize(needed, '\n');
    if (kind == ContentKind::elf) shape_elf(bytes);
    if (kind == ContentKind::pe) shape_pe(bytes);
    // The version readers look at the end of programs and libraries.
    if (!block.empty()) put_bytes(bytes, bytes->size() - block.size(), block);
}

std::string GenerateContent(const ContentSpec& spec) {
    std::string bytes(spec.size, '\0');
    // With 4096-byte blocks, 10000 bytes take blocks 0, 1 and 2, the last one 1808 bytes long.
    for (uint64_t index = 0; index * kContentBlockBytes < spec.size; ++index) {
        const std::size_t at = index * kContentBlockBytes;
        // changed_every 3 alters blocks 0, 3, 6 and so on; 0 alters none.
        const bool altered = spec.changed_every != 0 && index % spec.changed_every == 0;
        fill_block(spec.fill, block_seed(spec.seed, index, altered), bytes.data() + at,
                   std::min<std::size_t>(kContentBlockBytes, spec.size - at));
    }
    ShapeContent(spec.kind, spec.version, &bytes);
    return bytes;
}
