// The RSA block: its layout, the length and digest check, and signing keys.
#include "signature_fixtures.h"

#include "common/openssl_handles.h"
#include "signature/rsa_block.h"
#include "signature/signature_keys.h"

#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace signature_test;
using Block = std::array<uint8_t, 256>;

// Loads the test release key. A load failure is reported, and the key is returned as it stands.
SigningKey test_key() {
    SigningKey key;
    std::string error;
    EXPECT_TRUE(LoadSigningKeyPem(release_key_pem(), &key, &error)) << error;
    return key;
}

// Raises a hand-made plaintext to the private exponent, bypassing rsa_sign's own layout.
Block raw_private_power(const Block& plain, const SigningKey& key) {
    // Computes plain^d mod n and writes the result big-endian, padded to 256 bytes. The test can
    // then sign a block laid out by hand without going through rsa_sign.
    const UniqueBignumContext ctx(BN_CTX_new());
    const UniqueBignum m(BN_bin2bn(plain.data(), 256, nullptr));
    const UniqueBignum n(BN_bin2bn(key.modulus.data(), 256, nullptr));
    const UniqueBignum d(BN_bin2bn(key.private_exponent.data(), 256, nullptr));
    const UniqueBignum s(BN_new());
    Block out{};
    EXPECT_EQ(BN_mod_exp(s.get(), m.get(), d.get(), n.get(), ctx.get()), 1);
    EXPECT_EQ(BN_bn2binpad(s.get(), out.data(), 256), 256);
    return out;
}

// For a 174-byte payload the opened block holds the payload, two zero bytes, its hash_data digest
// at 176 to 191, the length as a little-endian word at 240, and zeros from 244 on. rsa_verify
// returns the payload length.
TEST(RsaBlockTest, PayloadOf174BytesHasItsDigestAt176AndLengthAt240) {
    const SigningKey key = test_key();
    std::array<uint8_t, 174> payload;
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i + 1);
    Block signature{};
    ASSERT_EQ(rsa_sign(payload.data(), 174, signature.data(), key.modulus.data(),
                       key.private_exponent.data(), 2048, nullptr),
              0);

    Block plain{};
    EXPECT_EQ(rsa_verify(signature.data(), plain.data(), key.modulus.data(), 2048, nullptr, nullptr),
              174u);
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), plain.begin()));
    uint8_t digest[16];
    ASSERT_TRUE(hash_data(payload.data(), payload.size(), digest));
    EXPECT_EQ(0, std::memcmp(plain.data() + 176, digest, 16));
    EXPECT_EQ(LoadLe32(plain.data() + 240), 174u);
    EXPECT_TRUE(std::all_of(plain.begin() + 174, plain.begin() + 176, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(plain.begin() + 244, plain.end(), [](uint8_t b) { return b == 0; }));

    // Any changed bit of the signature breaks the block's own check.
    signature[128] ^= 1;
    // After the flip, rsa_verify returns 0 instead of a length.
    EXPECT_EQ(rsa_verify(signature.data(), plain.data(), key.modulus.data(), 2048, nullptr, nullptr),
              0u);
}

TEST(RsaBlockTest, LengthThatLeavesNoRoomForTheDigestFails) {
    const SigningKey key = test_key();
    std::array<uint8_t, 230> payload{};
    payload[0] = 'A';
    Block signature{};
    // 256 < 230 + 32: neither side accepts it.
    EXPECT_EQ(rsa_sign(payload.data(), 230, signature.data(), key.modulus.data(),
                       key.private_exponent.data(), 2048, nullptr),
              1);
    // 224 + 32 = 256, the largest payload length that still fits, is accepted.
    EXPECT_EQ(rsa_sign(payload.data(), 224, signature.data(), key.modulus.data(),
                       key.private_exponent.data(), 2048, nullptr),
              0);

    // Builds a block by hand that claims 230 bytes, a length rsa_sign would refuse, and signs it
    // with the raw power. The RSA math is valid, but the length check still rejects it.
    Block plain{};
    plain[0] = 'A';
    StoreLe32(plain.data() + 240, 230);
    const Block forged = raw_private_power(plain, key);
    Block opened{};
    EXPECT_EQ(rsa_verify(forged.data(), opened.data(), key.modulus.data(), 2048, nullptr, nullptr), 0u);
    // The plaintext is handed out all the same.
    EXPECT_EQ(opened, plain);
}

// Each case generates a fresh key with OpenSSL. Only 2048 bits with exponent 65537 is expected to
// be usable.
TEST(RsaBlockTest, SigningKeysMustBe2048BitRsaWithExponent65537) {
    struct Case {
        unsigned bits;
        unsigned exponent;
        bool usable;
    };
    const Case cases[] = {{2048, 65537, true}, {1024, 65537, false}, {2048, 3, false}};
    for (const Case& c : cases) {
        // The trace shows only the bit count, so the two 2048-bit cases show the same label.
        SCOPED_TRACE(c.bits);
        const UniqueEvpPkeyContext ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
        ASSERT_EQ(EVP_PKEY_keygen_init(ctx.get()), 1);
        ASSERT_EQ(EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(c.bits)), 1);
        const UniqueBignum e(BN_new());
        BN_set_word(e.get(), c.exponent);
        ASSERT_EQ(EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), e.get()), 1);
        EVP_PKEY* raw = nullptr;
        ASSERT_EQ(EVP_PKEY_keygen(ctx.get(), &raw), 1);
        const UniqueEvpPkey pkey(raw);
        SigningKey key;
        std::string error;
        EXPECT_EQ(SigningKeyFromPkey(pkey.get(), &key, &error), c.usable) << error;
    }
}

// Two refusals are checked: a path that does not exist, and an existing file that is not a PEM key
// (the signer program itself).
TEST(RsaBlockTest, KeyFilesThatHoldNoPrivateKeyAreRefused) {
    SigningKey key;
    std::string error;
    EXPECT_FALSE(LoadSigningKeyPem("/nonexistent/key.pem", &key, &error));
    EXPECT_FALSE(LoadSigningKeyPem(SKARPEL_SIGNER, &key, &error));
}

}  // namespace
