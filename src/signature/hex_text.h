// Upper-case hexadecimal text of the frame's text form.
#pragma once

#include <cstdint>

// Two digits of `value` into out[0..1].
void ByteToText(uint8_t value, char* out);
// Eight digits of `value`, most significant first, into out[0..7].
void DWORDToText(uint32_t value, char* out);

// Value of one hexadecimal digit, either case; any other character counts as 0.
uint8_t ASCIIToByte(char digit);
// Value of two digits at text[0..1].
uint8_t TextToByte(const char* text);
// Value of eight digits at text[0..7], most significant first.
uint32_t TextToDWORD(const char* text);
