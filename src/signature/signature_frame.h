// The signature frame appended to the maker's files: layout constants and the parsed records.
//
// Binary form (integers 32-bit little-endian, offsets from the frame start):
//   header marker (16), type 3, leading padding (4), type 3, area length (4), entry count (1),
//   3 reserved words; n entries of 20 bytes; the entries' data; 3 reserved words; frame length L
//   (4), type 3, trailing padding (4), type 3, form 'B'; the trailer marker at offset L; then the
//   trailing padding (zero bytes).
// Text form: every field as upper-case hexadecimal text (integers most significant digit first),
// markers and the key id as they are; header 62 characters, entries 39, trailer 21 ending in 'T';
// entry data as hexadecimal text, its size written doubled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

inline constexpr std::string_view KXSIGN_HEADER_MARKER = "KXCS4F3A4200C37O";
inline constexpr std::string_view KXSIGN_TRAILER_MARKER = "62F3AB0132FKXCSE";
inline constexpr std::size_t KXSIGN_MARKER_SIZE = 16;

inline constexpr std::size_t KXSIGN_BINARY_HEADER_SIZE = 39;
inline constexpr std::size_t KXSIGN_BINARY_ENTRY_SIZE = 20;
inline constexpr std::size_t KXSIGN_BINARY_TRAILER_SIZE = 11;
inline constexpr std::size_t KXSIGN_TEXT_HEADER_SIZE = 62;
inline constexpr std::size_t KXSIGN_TEXT_ENTRY_SIZE = 39;
inline constexpr std::size_t KXSIGN_TEXT_TRAILER_SIZE = 21;
// The three reserved words between the entry data and the trailer fields.
inline constexpr std::size_t KXSIGN_BINARY_RESERVED_SIZE = 12;
inline constexpr std::size_t KXSIGN_TEXT_RESERVED_SIZE = 24;

inline constexpr uint32_t KXSIGN_MAX_PADDING = 32;
inline constexpr std::size_t KXSIGN_MAX_ENTRIES = 255;
// Only this many bytes at the end of a file are searched for the trailer marker.
inline constexpr uint64_t KXSIGN_FRAME_WINDOW = 656536;

inline constexpr uint8_t KXSIGN_TYPE_BYTE = 3;
inline constexpr uint8_t KXSIGN_ENTRY_RSA = 3;
inline constexpr uint32_t KXSIGN_RSA_DATA_SIZE = 256;
inline constexpr char KXSIGN_KEY_RELEASE = 'P';
inline constexpr char KXSIGN_KEY_SECOND = 'D';
inline constexpr char KXSIGN_FORM_BINARY = 'B';
inline constexpr char KXSIGN_FORM_TEXT = 'T';

// The decrypted signature record inside an RSA block.
inline constexpr std::string_view KXSIGN_RECORD_MARKER = "KXSIGN";
inline constexpr std::size_t KXSIGN_RECORD_SIZE = 174;
inline constexpr std::size_t KXSIGN_RECORD_LENGTH_OFFSET = 6;
inline constexpr std::size_t KXSIGN_RECORD_SHORT_MD5_OFFSET = 14;
inline constexpr std::size_t KXSIGN_RECORD_MD5_OFFSET = 30;
inline constexpr std::size_t KXSIGN_RECORD_SHA256_OFFSET = 46;
// The short digest covers the signed bytes among the file's first this many bytes.
inline constexpr uint64_t KXSIGN_SHORT_DIGEST_SPAN = 4096;

// Which digests a computation and a comparison cover.
inline constexpr int KXSIGN_DIGESTS_FULL = 1;
inline constexpr int KXSIGN_DIGESTS_SHORT = 2;

struct SignatureEntry {
    uint8_t type = KXSIGN_ENTRY_RSA;
    uint32_t data_offset = 0;  // from the frame start (characters in the text form)
    uint32_t data_size = 0;    // bytes of decoded data
    char key_id = KXSIGN_KEY_RELEASE;
};

struct SignatureMainFrame {
    char form = KXSIGN_FORM_BINARY;
    uint32_t leading_padding = 0;
    uint32_t area_length = 0;
    uint32_t frame_length = 0;  // offset of the trailer marker from the frame start
    uint32_t trailing_padding = 0;
    uint64_t frame_start = 0;  // file offset of the header marker
    std::vector<SignatureEntry> entries;
};

// Length and digests of the signed content, as signed or as computed now.
struct SignatureRecord {
    uint32_t length_low = 0;
    uint32_t length_high = 0;
    uint8_t short_md5[16] = {};
    uint8_t md5[16] = {};
    uint8_t sha256[32] = {};
};

// An inclusive range of file offsets left out of the signed content.
struct SignatureRegion {
    uint64_t start = 0;
    uint64_t end = 0;
};
using SignatureRegionList = std::vector<SignatureRegion>;
