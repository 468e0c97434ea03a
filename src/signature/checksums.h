// The two checksums of the older signature tools.
#pragma once

#include <cstddef>
#include <cstdint>

// Reflected CRC-32 (polynomial 0xEDB88320) over `data`, continuing from `checksum`, without the
// initial and final inversion of the usual CRC-32 (so the usual value is
// ~updateCRC32(0xFFFFFFFF, ...)).
uint32_t updateCRC32(uint32_t checksum, const uint8_t* data, std::size_t length);

// 16-bit CRC, polynomial 0x1021, in shift-in form: for each byte
// checksum = ((checksum << 8) | byte) ^ T[checksum >> 8].
uint16_t updateCRC16(uint16_t checksum, const uint8_t* data, std::size_t length);

// Reads up to `count` bytes from the descriptor's current position in pieces of `buffer_size`,
// updating both checksums; stops early at the end of the file. 0; 8 for null pointers or a zero
// buffer size; 1 on a read error.
int ST_CalculateCRC(int fd, uint8_t* buffer, std::size_t buffer_size, uint64_t count,
                    uint32_t* crc32, uint16_t* crc16);
