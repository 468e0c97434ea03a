/*
 * Converts signature frames between a binary layout and a text layout. Each frame part is a list
 * of fields (a marker copied as is, a type byte, a little-endian 32-bit word, a single character),
 * and fields_from_text and fields_to_text walk such a list, moving a pointer on each side by the
 * field's size in that form. EncodeFrameHeader and DecodeFrameHeader instead build and read the
 * binary header and its entries at fixed offsets, and the trailer has its own pair of functions.
 */
#include "signature/frame_layout.h"

#include "signature/hex_text.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

// The kinds of field the frame is made of, and their sizes in the two forms.
enum class Field { marker, byte, word, character };

// Bytes a field takes in binary; the marker's size is the same in both forms.
constexpr std::size_t binary_size(Field field) {
    switch (field) {
        case Field::marker: return KXSIGN_MARKER_SIZE;
        case Field::word: return 4;
        case Field::byte:
        case Field::character: return 1;
    }
    return 0;
}

// Characters a field takes in text: two per byte and eight per word.
constexpr std::size_t text_size(Field field) {
    switch (field) {
        case Field::marker: return KXSIGN_MARKER_SIZE;
        case Field::word: return 8;
        case Field::byte: return 2;
        case Field::character: return 1;
    }
    return 0;
}

// marker, type, leading padding, type, area length, entry count, three reserved words
constexpr Field kHeaderFields[] = {Field::marker, Field::byte, Field::word, Field::byte, Field::word,
                                   Field::byte,   Field::word, Field::word, Field::word};
// type, type, data offset, type, data size, key id, two reserved words
constexpr Field kEntryFields[] = {Field::byte, Field::byte,      Field::word, Field::byte,
                                  Field::word, Field::character, Field::word, Field::word};
// Index of the entry's data-size word in kEntryFields; it is halved from text and doubled to text,
// so a binary 128 reads as 256 in text, matching the two characters each signature byte takes
// there. An odd text value loses its low bit: 257 becomes 128.
constexpr std::size_t kEntryDataSizeField = 4;
// frame length, type, trailing padding, type, form
constexpr Field kTrailerFields[] = {Field::word, Field::byte, Field::word, Field::byte,
                                    Field::character};

// Converts one group of fields from text to binary; the field at `doubled_field` (if any) is
// halved on the way.
void fields_from_text(std::span<const Field> fields, const char* text, uint8_t* binary,
                      std::size_t doubled_field = SIZE_MAX) {
    // Both pointers advance after every field whatever its kind, so one list fixes the offsets on
    // both sides: by kEntryFields an entry is 20 bytes or 39 characters, by kTrailerFields the
    // trailer is 11 or 21, and the header adds 23 bytes or 46 characters to the marker.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        switch (fields[i]) {
            case Field::marker:
            // Marker and character fields are copied byte for byte, unchanged.
            case Field::character: std::memcpy(binary, text, binary_size(fields[i])); break;
            case Field::byte: *binary = TextToByte(text); break;
            case Field::word: {
                const uint32_t value = TextToDWORD(text);
                StoreLe32(binary, i == doubled_field ? value / 2 : value);
                break;
            }
        }
        text += text_size(fields[i]);
        binary += binary_size(fields[i]);
    }
}

void fields_to_text(std::span<const Field> fields, const uint8_t* binary, char* text,
                    std::size_t doubled_field = SIZE_MAX) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        switch (fields[i]) {
            case Field::marker:
            case Field::character: std::memcpy(text, binary, binary_size(fields[i])); break;
            case Field::byte: ByteToText(*binary, text); break;
            case Field::word: {
                const uint32_t value = LoadLe32(binary);
                DWORDToText(i == doubled_field ? value * 2 : value, text);
                break;
            }
        }
        text += text_size(fields[i]);
        binary += binary_size(fields[i]);
    }
}

}  // namespace

uint32_t LoadLe32(const uint8_t* in) {
    // Little-endian whatever the host's byte order: bytes 01 02 03 04 give 0x04030201.
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

void StoreLe32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::vector<uint8_t> EncodeFrameHeader(const SignatureMainFrame& frame) {
    // The vector starts zero-filled, so the reserved words of the header and of each entry stay 0.
    std::vector<uint8_t> bytes(KXSIGN_BINARY_HEADER_SIZE +
                               KXSIGN_BINARY_ENTRY_SIZE * frame.entries.size());
    uint8_t* p = bytes.data();
    std::memcpy(p, KXSIGN_HEADER_MARKER.data(), KXSIGN_MARKER_SIZE);
    p[16] = KXSIGN_TYPE_BYTE;
    StoreLe32(p + 17, frame.leading_padding);
    p[21] = KXSIGN_TYPE_BYTE;
    StoreLe32(p + 22, frame.area_length);
    // A single byte holds the entry count, so a reader takes at most 255 entries from it.
    p[KXSIGN_BINARY_COUNT_OFFSET] = static_cast<uint8_t>(frame.entries.size());
    p += KXSIGN_BINARY_HEADER_SIZE;
    for (const SignatureEntry& entry : frame.entries) {
        p[0] = entry.type;
        p[1] = KXSIGN_TYPE_BYTE;
        StoreLe32(p + 2, entry.data_offset);
        p[6] = KXSIGN_TYPE_BYTE;
        StoreLe32(p + 7, entry.data_size);
        p[11] = static_cast<uint8_t>(entry.key_id);
        p += KXSIGN_BINARY_ENTRY_SIZE;
    }
    return bytes;
}

bool DecodeFrameHeader(const uint8_t* bytes, std::size_t size, SignatureMainFrame* frame) {
    if (size < KXSIGN_BINARY_HEADER_SIZE) return false;
    // The count is read first so that the second size check covers every entry before any is
    // touched.
    const std::size_t count = bytes[KXSIGN_BINARY_COUNT_OFFSET];
    if (size < KXSIGN_BINARY_HEADER_SIZE + KXSIGN_BINARY_ENTRY_SIZE * count) return false;
    frame->leading_padding = LoadLe32(bytes + 17);
    frame->area_length = LoadLe32(bytes + 22);
    frame->entries.clear();
    frame->entries.reserve(count);
    const uint8_t* p = bytes + KXSIGN_BINARY_HEADER_SIZE;
    for (std::size_t i = 0; i < count; ++i, p += KXSIGN_BINARY_ENTRY_SIZE) {
        SignatureEntry entry;
        entry.type = p[0];
        entry.data_offset = LoadLe32(p + 2);
        entry.data_size = LoadLe32(p + 7);
        entry.key_id = static_cast<char>(p[11]);
        frame->entries.push_back(entry);
    }
    return true;
}

void EncodeFrameTrailer(uint32_t frame_length, uint32_t trailing_padding, char form, uint8_t* out) {
    StoreLe32(out, frame_length);
    out[4] = KXSIGN_TYPE_BYTE;
    StoreLe32(out + 5, trailing_padding);
    out[9] = KXSIGN_TYPE_BYTE;
    out[10] = static_cast<uint8_t>(form);
}

// Reads the two words at the offsets EncodeFrameTrailer writes them; the type bytes and the form
// character are not returned.
void DecodeFrameTrailer(const uint8_t* in, uint32_t* frame_length, uint32_t* trailing_padding) {
    *frame_length = LoadLe32(in);
    *trailing_padding = LoadLe32(in + 5);
}

bool ConvertMainFrameFromTextMode(std::string_view text, std::vector<uint8_t>* binary) {
    if (text.size() < KXSIGN_TEXT_HEADER_SIZE) return false;
    // The count's two characters are read before the full size check, as in the binary decoder.
    const std::size_t count = TextToByte(text.data() + KXSIGN_TEXT_COUNT_OFFSET);
    if (text.size() < KXSIGN_TEXT_HEADER_SIZE + KXSIGN_TEXT_ENTRY_SIZE * count) return false;
    binary->assign(KXSIGN_BINARY_HEADER_SIZE + KXSIGN_BINARY_ENTRY_SIZE * count, 0);
    fields_from_text(kHeaderFields, text.data(), binary->data());
    for (std::size_t i = 0; i < count; ++i) {
        fields_from_text(kEntryFields,
                         text.data() + KXSIGN_TEXT_HEADER_SIZE + KXSIGN_TEXT_ENTRY_SIZE * i,
                         binary->data() + KXSIGN_BINARY_HEADER_SIZE + KXSIGN_BINARY_ENTRY_SIZE * i,
                         kEntryDataSizeField);
    }
    return true;
}

bool ConvertMainFrameToTextMode(const uint8_t* binary, std::size_t size, std::string* text) {
    if (size < KXSIGN_BINARY_HEADER_SIZE) return false;
    const std::size_t count = binary[KXSIGN_BINARY_COUNT_OFFSET];
    if (size < KXSIGN_BINARY_HEADER_SIZE + KXSIGN_BINARY_ENTRY_SIZE * count) return false;
    // The text is presized and filled with '0' characters; every field is then written over it.
    text->assign(KXSIGN_TEXT_HEADER_SIZE + KXSIGN_TEXT_ENTRY_SIZE * count, '0');
    fields_to_text(kHeaderFields, binary, text->data());
    for (std::size_t i = 0; i < count; ++i) {
        fields_to_text(kEntryFields,
                       binary + KXSIGN_BINARY_HEADER_SIZE + KXSIGN_BINARY_ENTRY_SIZE * i,
                       text->data() + KXSIGN_TEXT_HEADER_SIZE + KXSIGN_TEXT_ENTRY_SIZE * i,
                       kEntryDataSizeField);
    }
    return true;
}

void ConvertFrameTrailerFromTextMode(const char* text, uint8_t* binary) {
    // Expects the whole 21-character text trailer and writes 11 bytes; neither size is checked
    // here.
    fields_from_text(kTrailerFields, text, binary);
}

void ConvertFrameTrailerToTextMode(const uint8_t* binary, char* text) {
    fields_to_text(kTrailerFields, binary, text);
}

void ConvertSignaturesFromTextMode(const char* text, std::size_t byte_count, uint8_t* bytes) {
    // Each signature byte takes two characters, so byte_count bytes read 2 * byte_count
    // characters.
    for (std::size_t i = 0; i < byte_count; ++i) bytes[i] = TextToByte(text + 2 * i);
}

void ConvertSignaturesToTextMode(const uint8_t* bytes, std::size_t byte_count, char* text) {
    for (std::size_t i = 0; i < byte_count; ++i) ByteToText(bytes[i], text + 2 * i);
}
