// The keystream scrambler of the older trailer and its fixed parameters.
#pragma once

#include <cstddef>
#include <cstdint>

// Shared by the signer and the checker: each byte is XORed with (state mod M) + A, and the state
// grows by (state div M) + (state mod M) + A, modulo 2^32.
inline constexpr uint32_t ST_CRYPT_MODULUS = 241;  // M, below 256
inline constexpr uint32_t ST_CRYPT_ADDEND = 13;    // A; (M - 1) + A still fits a byte
inline constexpr uint32_t ST_CRYPT_SEED = 0x2F6B91C3u;

// Scrambles (or, XOR being its own inverse, unscrambles) `count` bytes in place, starting from
// *state and storing the final state back.
void ST_Crypt(uint8_t* buffer, std::size_t count, uint32_t* state);

// Reverses the bytes from `first` to `last`, both included.
void ST_strreverse(uint8_t* first, uint8_t* last);
