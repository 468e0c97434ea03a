/*
 * Computes the two checksums of the signature code, a raw reflected CRC-32 through zlib and a
 * table-driven 16-bit CRC, both carried from call to call; ST_CalculateCRC feeds a file's bytes
 * through both in buffer-sized pieces.
 */
#include "signature/checksums.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include <unistd.h>

namespace {

// The standard table of the polynomial 0x1021, most significant bit first.
constexpr std::array<uint16_t, 256> make_crc16_table() {
    // Each entry is its index shifted through eight rounds: for index 1 the bit reaches 0x8000
    // after seven, and the eighth gives 0x10000 ^ 0x1021, kept as 0x1021.
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned value = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x8000u) != 0 ? (value << 1) ^ 0x1021u : value << 1;
        }
        table[i] = static_cast<uint16_t>(value);
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrc16Table = make_crc16_table();

}  // namespace

uint32_t updateCRC32(uint32_t checksum, const uint8_t* data, std::size_t length) {
    // zlib inverts on entry and on exit; undo both so that the raw register carries on.
    uint32_t crc = ~checksum;
    while (length > 0) {
        // zlib takes a uInt length, so a longer size_t length is fed in pieces no larger than its
        // maximum.
        const auto piece = static_cast<uInt>(std::min<std::size_t>(length, std::numeric_limits<uInt>::max()));
        crc = static_cast<uint32_t>(::crc32(crc, data, piece));
        data += piece;
        length -= piece;
    }
    return ~crc;
}

uint16_t updateCRC16(uint16_t checksum, const uint8_t* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        // The byte enters at the bottom and the outgoing top byte picks the table entry: from 0,
        // byte 0x41 gives 0x41, since entry 0 is 0.
        checksum = static_cast<uint16_t>(((checksum << 8) | data[i]) ^ kCrc16Table[checksum >> 8]);
    }
    return checksum;
}

int ST_CalculateCRC(int fd, uint8_t* buffer, std::size_t buffer_size, uint64_t count,
                    uint32_t* crc32, uint16_t* crc16) {
    if (buffer == nullptr || crc32 == nullptr || crc16 == nullptr || buffer_size == 0) return 8;
    while (count > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<uint64_t>(count, buffer_size));
        const ssize_t got = ::read(fd, buffer, wanted);
        if (got < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        // End of file before `count` bytes is not an error and still returns 0.
        if (got == 0) break;
        const auto bytes = static_cast<std::size_t>(got);
        *crc32 = updateCRC32(*crc32, buffer, bytes);
        *crc16 = updateCRC16(*crc16, buffer, bytes);
        count -= bytes;
    }
    return 0;
}
