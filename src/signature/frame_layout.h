// Encoding and decoding of the frame's fields, and conversions between its binary and text forms.
#pragma once

#include "signature/signature_frame.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Position of the entry count in the two forms of the header.
inline constexpr std::size_t KXSIGN_BINARY_COUNT_OFFSET = 26;
inline constexpr std::size_t KXSIGN_TEXT_COUNT_OFFSET = 36;

// Binary header and entry table (39 + 20n bytes) of a frame. The header marker is written but not
// checked when decoding; decoding fails when `size` is too small for the entry count.
std::vector<uint8_t> EncodeFrameHeader(const SignatureMainFrame& frame);
bool DecodeFrameHeader(const uint8_t* bytes, std::size_t size, SignatureMainFrame* frame);

// The 11 binary trailer fields before the trailer marker.
void EncodeFrameTrailer(uint32_t frame_length, uint32_t trailing_padding, char form, uint8_t* out);
void DecodeFrameTrailer(const uint8_t* in, uint32_t* frame_length, uint32_t* trailing_padding);

// Header and entry table: text (62 + 39n characters) to binary (39 + 20n bytes) and back; entry
// data sizes are halved from text and doubled to text. False when the text or binary is too short
// for its own entry count.
bool ConvertMainFrameFromTextMode(std::string_view text, std::vector<uint8_t>* binary);
bool ConvertMainFrameToTextMode(const uint8_t* binary, std::size_t size, std::string* text);

// Trailer fields: 21 characters to 11 bytes and back.
void ConvertFrameTrailerFromTextMode(const char* text, uint8_t* binary);
void ConvertFrameTrailerToTextMode(const uint8_t* binary, char* text);

// Entry data: two hexadecimal digits per byte, in byte order.
void ConvertSignaturesFromTextMode(const char* text, std::size_t byte_count, uint8_t* bytes);
void ConvertSignaturesToTextMode(const uint8_t* bytes, std::size_t byte_count, char* text);

// Little-endian words of the binary form.
uint32_t LoadLe32(const uint8_t* in);
void StoreLe32(uint8_t* out, uint32_t value);
