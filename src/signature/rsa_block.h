// The RSA step shared by the signature frame and the older trailer.
//
// A block of k bytes (k = modulus bits / 8) carries a payload of L bytes, zero bytes up to the next
// multiple of 16, the MD5 of the payload, zero bytes, and L as a 32-bit little-endian value at
// k - 16 (then 12 zero bytes); L + 32 <= k. The block is plain RSA without further padding: the
// signer raises it to the private exponent, the verifier to the public exponent 65537.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t RSA_PUBLIC_EXPONENT = 65537;

// Opens the k-byte `signature` with the big-endian modulus and writes the k-byte plaintext (zero
// bytes when the arithmetic fails). Returns L when the block's own length-and-MD5 check passes,
// else 0. `work` is not needed by this implementation and may be null.
uint32_t rsa_verify(const uint8_t* signature, uint8_t* plaintext, const uint8_t* modulus,
                    unsigned modulus_bits, uint8_t* work, void* reserved);

// Builds the block for `payload` and writes its k-byte signature with the big-endian modulus and
// private exponent (both k bytes). Returns 0; 1 when the payload does not fit (k < L + 32), the block
// is not below the modulus, or a number cannot be made.
int rsa_sign(const uint8_t* payload, uint32_t length, uint8_t* block, const uint8_t* modulus,
             const uint8_t* private_exponent, unsigned modulus_bits, void* reserved);

// Parts of the old RSA kit that nothing uses: they do nothing.
int rsa_encrypt();
int rsa_decrypt();
void rsa_keygen();

// MD5 of `length` bytes into `digest` (16 bytes); false when the digest cannot be made.
bool hash_data(const uint8_t* data, std::size_t length, uint8_t* digest);
