/*
 * Builds and opens plain RSA blocks with OpenSSL big numbers, and hashes with the MD5 helpers from
 * common. rsa_sign lays out payload, MD5 and length in a zeroed k-byte block and raises it to the
 * private exponent. rsa_verify raises a block to 65537 and then checks that layout again.
 * hash_data supplies the MD5 for both.
 */
#include "signature/rsa_block.h"

#include "common/digest_md5.h"
#include "common/openssl_handles.h"

#include <openssl/bn.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

UniqueBignum bignum_from_bytes(const uint8_t* bytes, std::size_t size) {
    return UniqueBignum(BN_bin2bn(bytes, static_cast<int>(size), nullptr));
}

constexpr std::size_t kTrailerReserve = 32;  // MD5 (16) + length word and its zero bytes (16)

// For example, 20 rounds up to 32 and 32 stays 32.
std::size_t round_up_16(std::size_t n) { return (n + 15) & ~std::size_t{15}; }

void store_le32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t load_le32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// result = base^exponent mod modulus, written as `size` big-endian bytes; false on any failure.
bool modular_power(const BIGNUM* base, const BIGNUM* exponent, const BIGNUM* modulus,
                   uint8_t* result, std::size_t size, bool secret_exponent) {
    const UniqueBignumContext ctx(BN_CTX_new());
    UniqueBignum power(BN_new());
    if (!ctx || !power) return false;
    // A secret exponent uses the constant-time form, and the public one uses the plain form.
    const int ok = secret_exponent
                       ? BN_mod_exp_mont_consttime(power.get(), base, exponent, modulus,
                                                   ctx.get(), nullptr)
                       : BN_mod_exp(power.get(), base, exponent, modulus, ctx.get());
    if (ok != 1) return false;
    // BN_bn2binpad pads with leading zeros, so a small result still fills all `size` bytes.
    return BN_bn2binpad(power.get(), result, static_cast<int>(size)) == static_cast<int>(size);
}

}  // namespace

uint32_t rsa_verify(const uint8_t* signature, uint8_t* plaintext, const uint8_t* modulus,
                    unsigned modulus_bits, uint8_t* /*work*/, void* /*reserved*/) {
    // For example, a 2048-bit modulus gives k = 256.
    const std::size_t k = modulus_bits / 8;
    if (signature == nullptr || plaintext == nullptr || modulus == nullptr || k == 0) return 0;
    // The buffer is zeroed first, so every early return leaves zero bytes rather than stale data.
    std::memset(plaintext, 0, k);

    UniqueBignum n = bignum_from_bytes(modulus, k);
    UniqueBignum s = bignum_from_bytes(signature, k);
    UniqueBignum e(BN_new());
    if (!n || !s || !e || BN_set_word(e.get(), RSA_PUBLIC_EXPONENT) != 1) return 0;
    if (!modular_power(s.get(), e.get(), n.get(), plaintext, k, false)) {
        std::memset(plaintext, 0, k);
        return 0;
    }
    // Below 32 bytes there is no room for the length word and the MD5, so only the raw plaintext
    // is returned, with a result of 0.
    if (k < kTrailerReserve) return 0;

    const uint32_t length = load_le32(plaintext + k - 16);
    // The claimed length must leave room for the digest and the length word. With k = 256 and L =
    // 48, 48 + 32 = 80 fits, and the MD5 is read at round_up_16(48) = 48.
    if (k < std::size_t{length} + kTrailerReserve) return 0;
    uint8_t digest[16];
    if (!hash_data(plaintext, length, digest)) return 0;
    return std::memcmp(digest, plaintext + round_up_16(length), sizeof digest) == 0 ? length : 0;
}

int rsa_sign(const uint8_t* payload, uint32_t length, uint8_t* block, const uint8_t* modulus,
             const uint8_t* private_exponent, unsigned modulus_bits, void* /*reserved*/) {
    const std::size_t k = modulus_bits / 8;
    if ((payload == nullptr && length != 0) || block == nullptr || modulus == nullptr ||
        private_exponent == nullptr || k < std::size_t{length} + kTrailerReserve) {
        return 1;
    }
    // The block starts as all zeros, so the gaps in the layout are zero bytes.
    std::vector<uint8_t> plain(k, 0);
    if (length != 0) std::memcpy(plain.data(), payload, length);
    // The MD5 of the payload goes right after the payload, at its length rounded up to 16.
    if (!hash_data(plain.data(), length, plain.data() + round_up_16(length))) return 1;
    store_le32(plain.data() + k - 16, length);

    UniqueBignum m = bignum_from_bytes(plain.data(), k);
    UniqueBignum n = bignum_from_bytes(modulus, k);
    UniqueBignum d = bignum_from_bytes(private_exponent, k);
    // The plaintext copy is wiped once the numbers have been made from it.
    std::fill(plain.begin(), plain.end(), uint8_t{0});
    if (!m || !n || !d) return 1;
    // A block that is not below the modulus would not come back when opened.
    if (BN_cmp(m.get(), n.get()) >= 0) return 1;
    // The flag asks OpenSSL to keep operations on the private exponent constant-time.
    BN_set_flags(d.get(), BN_FLG_CONSTTIME);
    return modular_power(m.get(), d.get(), n.get(), block, k, true) ? 0 : 1;
}

int rsa_encrypt() { return 1; }
int rsa_decrypt() { return 1; }
void rsa_keygen() {}

// An empty input with a null pointer is allowed and gives the MD5 of no bytes.
bool hash_data(const uint8_t* data, std::size_t length, uint8_t* digest) {
    if (digest == nullptr || (data == nullptr && length != 0)) return false;
    md5_state_t state;
    return md5_init(&state) && (length == 0 || md5_append(&state, data, length)) &&
           md5_finish(&state, digest);
}
