// Digests of the older trailer: the MD5 of a file without its trailer and the "sample digest",
// the MD5 of a 512-byte sample whose place depends on the kind of executable.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t ST_SAMPLE_SIZE = 512;
inline constexpr std::size_t ST_DOS_HEADER_SIZE = 64;
inline constexpr std::size_t ST_PE_HEADER_SIZE = 248;

// MD5 of the file's size - trailer_size bytes, read from the descriptor's current position, cut to
// output_size bytes. 0; 8 (empty file, trailer_size >= file size, null output, output_size over
// 16); 4 (no memory); 1 (short read).
int ST_ComputeMD5(int fd, uint64_t trailer_size, uint8_t* output, std::size_t output_size);

// The sample digest of the file, cut to output_size bytes: the PE, MZ or COM sample by the file's
// headers. 0, 8 (null output, output_size over 16, empty file), 4, 1.
int ST_ComputeShortMD5(int fd, uint8_t* output, std::size_t output_size, void* reserved);

// The three sample variants; bytes beyond the end of the file count as zero. Each writes the
// digest cut to output_size (at most 16) bytes. 0; 8 (output_size <= 0 or null pointers); 4; 1.
int ST_CreateComFileSignature(int fd, uint8_t* output, int output_size);
// 512 bytes from ((header paragraphs + initial code segment) * 16) & 0xFFFFF.
int ST_CreateMzFileSignature(int fd, const uint8_t* dos_header, uint8_t* output, int output_size);
// 512 bytes split evenly among up to three sections that hold code or initialised data (the
// COM sample when there is none).
int ST_CreatePeFileSignature(int fd, const uint8_t* dos_header, const uint8_t* pe_header,
                             uint8_t* output, int output_size);
