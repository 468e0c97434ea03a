/*
 * Applies the additive keystream by XOR, so one routine both scrambles and unscrambles, and
 * reverses byte ranges in place.
 */
#include "signature/keystream.h"

#include <algorithm>

void ST_Crypt(uint8_t* buffer, std::size_t count, uint32_t* state) {
    uint32_t s = *state;
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t remainder = s % ST_CRYPT_MODULUS;
        buffer[i] = static_cast<uint8_t>(buffer[i] ^ ((remainder + ST_CRYPT_ADDEND) & 0xFFu));
        // For example, with s = 500 the remainder is 18, so the byte is XORed with 31 and s
        // becomes 533.
        s += s / ST_CRYPT_MODULUS + remainder + ST_CRYPT_ADDEND;
    }
    *state = s;
}

void ST_strreverse(uint8_t* first, uint8_t* last) {
    if (first == nullptr || last == nullptr || last < first) return;
    std::reverse(first, last + 1);
}
