/*
 * Converts between byte values and upper-case hexadecimal text, two digits per byte, with 32-bit
 * words written and read most significant byte first.
 */
#include "signature/hex_text.h"

namespace {
constexpr char kDigits[] = "0123456789ABCDEF";
}

void ByteToText(uint8_t value, char* out) {
    out[0] = kDigits[value >> 4];
    out[1] = kDigits[value & 0x0F];
}

void DWORDToText(uint32_t value, char* out) {
    // For example, 0x12345678 writes "12" from shift 24, then "34", "56" and "78".
    for (int i = 0; i < 4; ++i) ByteToText(static_cast<uint8_t>(value >> (24 - 8 * i)), out + 2 * i);
}

uint8_t ASCIIToByte(char digit) {
    if (digit >= '0' && digit <= '9') return static_cast<uint8_t>(digit - '0');
    if (digit >= 'A' && digit <= 'F') return static_cast<uint8_t>(digit - 'A' + 10);
    if (digit >= 'a' && digit <= 'f') return static_cast<uint8_t>(digit - 'a' + 10);
    // A character that is not a hexadecimal digit decodes as 0, so malformed text gives a value
    // instead of an error.
    return 0;
}

uint8_t TextToByte(const char* text) {
    return static_cast<uint8_t>(ASCIIToByte(text[0]) << 4 | ASCIIToByte(text[1]));
}

uint32_t TextToDWORD(const char* text) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | TextToByte(text + 2 * i);
    return value;
}
