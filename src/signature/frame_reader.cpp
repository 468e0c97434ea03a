/*
 * Locates a file's signature frame from its end, decodes it, picks its RSA entry and opens that
 * entry into a signature record. GetMainFrame finds the trailer marker in a window at the end of
 * the file and reads the trailer fields, which give the frame's start. It then calls read_header,
 * which decodes the header and entry table into the same SignatureMainFrame. ChooseSignature and
 * DecryptSignature then work on the decoded entries, and DecryptSignature needs the frame's form
 * and start as GetMainFrame left them. Every function reports failure by returning false, with a
 * code stored through `code`.
 */
#include "signature/frame_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "signature/file_access.h"
#include "signature/frame_layout.h"
#include "signature/hex_text.h"
#include "signature/rsa_block.h"
#include "signature/signature_codes.h"
#include "signature/signature_keys.h"

namespace {

// Reads the header and entry table at the frame start and decodes them (both forms).
bool read_header(int fd, SignatureMainFrame* frame, uint32_t* code) {
    // The caller must already have set form, frame_start and frame_length, because the read sizes
    // and the position depend on them.
    const bool text = frame->form == KXSIGN_FORM_TEXT;
    const std::size_t header_size = text ? KXSIGN_TEXT_HEADER_SIZE : KXSIGN_BINARY_HEADER_SIZE;
    const std::size_t entry_size = text ? KXSIGN_TEXT_ENTRY_SIZE : KXSIGN_BINARY_ENTRY_SIZE;

    // Only the fixed header is read at first, because the entry count it holds decides how much
    // more there is to read.
    std::string raw(header_size, '\0');
    if (!ReadExactlyAt(fd, frame->frame_start, raw.data(), raw.size()) ||
        std::string_view(raw).substr(0, KXSIGN_MARKER_SIZE) != KXSIGN_HEADER_MARKER) {
        return KXSIGN_Fail(code, KXSIGN_NO_FRAME);
    }
    // The binary count is one byte and the text count is two hexadecimal digits, so either form
    // gives at most 255 entries.
    const std::size_t count =
        text ? TextToByte(raw.data() + KXSIGN_TEXT_COUNT_OFFSET)
             : static_cast<uint8_t>(raw[KXSIGN_BINARY_COUNT_OFFSET]);
    const std::size_t table_size = header_size + entry_size * count;
    // The entry table must lie before the trailer marker.
    if (table_size > frame->frame_length) return KXSIGN_Fail(code, KXSIGN_MALFORMED_FRAME);
    // The whole table is read again from the frame start rather than appended, so raw holds the
    // header and entries in one piece.
    raw.resize(table_size);
    if (!ReadExactlyAt(fd, frame->frame_start, raw.data(), raw.size()))
        return KXSIGN_Fail(code, KXSIGN_READ_ERROR);

    std::vector<uint8_t> binary;
    if (text) {
        // Text is turned into the binary layout first, so DecodeFrameHeader serves both forms.
        if (!ConvertMainFrameFromTextMode(raw, &binary))
            return KXSIGN_Fail(code, KXSIGN_MALFORMED_FRAME);
    } else {
        binary.assign(raw.begin(), raw.end());
    }
    if (!DecodeFrameHeader(binary.data(), binary.size(), frame))
        return KXSIGN_Fail(code, KXSIGN_MALFORMED_FRAME);
    return true;
}

}  // namespace

bool GetMainFrame(SignatureMainFrame* frame, uint32_t* area_length, uint32_t* trailer_length,
                  int fd, uint64_t file_size, uint32_t* code, void* /*reserved*/) {
    // With no place to store a code, the function can only return false.
    if (code == nullptr) return false;
    if (frame == nullptr || area_length == nullptr || trailer_length == nullptr) {
        return KXSIGN_Fail(code, KXSIGN_INVALID_ARGUMENT);
    }
    // A file shorter than the window is read whole, so the read offset below never goes below
    // zero.
    const uint64_t window_size = std::min(file_size, KXSIGN_FRAME_WINDOW);
    std::string window(static_cast<std::size_t>(window_size), '\0');
    if (!ReadExactlyAt(fd, file_size - window_size, window.data(), window.size())) {
        return KXSIGN_Fail(code, KXSIGN_READ_ERROR);
    }
    // The last occurrence in the window is the one that ends the file.
    const std::size_t marker = window.rfind(KXSIGN_TRAILER_MARKER);
    if (marker == std::string::npos) return KXSIGN_Fail(code, KXSIGN_NO_FRAME);
    // Too close to the window's start for the trailer fields of either form.
    if (marker < KXSIGN_TEXT_TRAILER_SIZE) return KXSIGN_Fail(code, KXSIGN_MALFORMED_FRAME);

    // The window ends at the end of the file, so this is the count of bytes from the marker to the
    // end of the file. For example, with a 1000-byte window and the marker at 900, trailer is 100.
    const uint64_t trailer = window_size - marker;
    // The byte just before the marker gives the form, and the copy below includes it as the last
    // trailer field.
    frame->form = window[marker - 1];
    uint8_t fields[KXSIGN_BINARY_TRAILER_SIZE];
    if (frame->form == KXSIGN_FORM_BINARY) {
        std::memcpy(fields, window.data() + marker - KXSIGN_BINARY_TRAILER_SIZE, sizeof fields);
    } else if (frame->form == KXSIGN_FORM_TEXT) {
        ConvertFrameTrailerFromTextMode(window.data() + marker - KXSIGN_TEXT_TRAILER_SIZE, fields);
    } else {
        return KXSIGN_Fail(code, KXSIGN_NO_FRAME);
    }
    DecodeFrameTrailer(fields, &frame->frame_length, &frame->trailing_padding);
    // The sum is taken in 64 bits so that a large frame_length cannot wrap around and slip past
    // the check.
    if (uint64_t{frame->frame_length} + trailer > file_size)
        return KXSIGN_Fail(code, KXSIGN_MALFORMED_FRAME);
    // The frame ends where the trailer marker starts. With a 5000-byte file, a trailer of 100 and
    // a frame_length of 500, the frame starts at 4400.
    frame->frame_start = file_size - (frame->frame_length + trailer);

    // read_header needs the form, start and length that were set just above.
    if (!read_header(fd, frame, code)) return false;
    // The two paddings are checked only once the header has been decoded into the frame.
    if (frame->trailing_padding > KXSIGN_MAX_PADDING || frame->leading_padding > KXSIGN_MAX_PADDING) {
        return KXSIGN_Fail(code, KXSIGN_MALFORMED_FRAME);
    }
    *area_length = frame->area_length;
    *trailer_length = static_cast<uint32_t>(trailer);
    return true;
}

bool ChooseSignature(const std::vector<SignatureEntry>* entries, const SignatureEntry** chosen,
                     int /*file_kind*/, uint32_t* code) {
    if (code == nullptr) return false;
    if (entries == nullptr || chosen == nullptr) return KXSIGN_Fail(code, KXSIGN_INVALID_ARGUMENT);
    // The search goes in vector order, so the first RSA entry wins; file_kind has no effect on the
    // choice.
    const auto found = std::find_if(entries->begin(), entries->end(), [](const SignatureEntry& e) {
        return e.type == KXSIGN_ENTRY_RSA;
    });
    if (found == entries->end()) return KXSIGN_Fail(code, KXSIGN_NO_RSA_ENTRY);
    *chosen = &*found;
    return true;
}

bool DecryptSignature(SignatureRecord* record, int fd, const SignatureMainFrame& frame,
                      const SignatureEntry& entry, const uint8_t* key, uint32_t key_size,
                      uint32_t* code, void* /*reserved*/) {
    if (code == nullptr) return false;
    if (record == nullptr || key == nullptr || key_size != KXSIGN_KEY_SIZE)
        return KXSIGN_Fail(code, KXSIGN_INVALID_ARGUMENT);
    // Only a data size of exactly one RSA block is accepted, which fixes how much is read below.
    if (entry.data_size != KXSIGN_RSA_DATA_SIZE) return KXSIGN_Fail(code, KXSIGN_MALFORMED_FRAME);

    std::array<uint8_t, KXSIGN_RSA_DATA_SIZE> block{};
    // data_offset counts from the start of the frame.
    const uint64_t offset = frame.frame_start + entry.data_offset;
    if (frame.form == KXSIGN_FORM_TEXT) {
        // The text form stores two digits per byte, so twice the block size is read and then
        // packed back into bytes.
        std::array<char, 2 * KXSIGN_RSA_DATA_SIZE> digits;
        if (!ReadExactlyAt(fd, offset, digits.data(), digits.size()))
            return KXSIGN_Fail(code, KXSIGN_READ_ERROR);
        ConvertSignaturesFromTextMode(digits.data(), block.size(), block.data());
    } else if (!ReadExactlyAt(fd, offset, block.data(), block.size())) {
        return KXSIGN_Fail(code, KXSIGN_READ_ERROR);
    }

    // The block's own length-and-digest check is not consulted: the record marker and the
    // comparison of the digests decide.
    std::array<uint8_t, KXSIGN_KEY_SIZE> plain{};
    rsa_verify(block.data(), plain.data(), key, key_size * 8, nullptr, nullptr);
    // The opened block must begin with the record marker, or it is rejected as malformed.
    if (std::memcmp(plain.data(), KXSIGN_RECORD_MARKER.data(), KXSIGN_RECORD_MARKER.size()) != 0) {
        return KXSIGN_Fail(code, KXSIGN_MALFORMED_FRAME);
    }
    // The length is stored as two little-endian 32-bit words, the low word first.
    record->length_low = LoadLe32(plain.data() + KXSIGN_RECORD_LENGTH_OFFSET);
    record->length_high = LoadLe32(plain.data() + KXSIGN_RECORD_LENGTH_OFFSET + 4);
    std::memcpy(record->short_md5, plain.data() + KXSIGN_RECORD_SHORT_MD5_OFFSET,
                sizeof record->short_md5);
    std::memcpy(record->md5, plain.data() + KXSIGN_RECORD_MD5_OFFSET, sizeof record->md5);
    std::memcpy(record->sha256, plain.data() + KXSIGN_RECORD_SHA256_OFFSET, sizeof record->sha256);
    return true;
}
