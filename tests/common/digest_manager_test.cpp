// Digest managers and sets: published answers, feeding in pieces, states and arguments.
#include "common/digest_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/update_codes.h"

namespace {

std::string hex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Feeds `input` in pieces of `piece` bytes (0: one call) and returns the digest text.
std::string digest_of(int algorithm, std::string_view input, std::size_t piece) {
    UpdcomDigestManager* manager = nullptr;
    EXPECT_EQ(UpdcomDigestManagerInit(&manager, algorithm), UPDATE_OK);
    if (piece == 0) piece = input.size() == 0 ? 1 : input.size();
    for (std::size_t at = 0; at < input.size(); at += piece) {
        const std::string_view part = input.substr(at, piece);
        EXPECT_EQ(UpdcomDigestManagerAppend(manager, part.data(), part.size()), UPDATE_OK);
    }
    const unsigned char* digest = nullptr;
    std::size_t length = 0;
    UpdcomDigestManagerFinish(manager, &digest, &length);
    std::string text = hex(digest, length);
    UpdcomDigestManagerUninit(&manager);
    EXPECT_EQ(manager, nullptr);
    return text;
}

struct KnownAnswer {
    int algorithm;
    std::string input;
    std::string digest;
};

const std::vector<KnownAnswer> kKnownAnswers = {
    // RFC 1321, appendix A.5
    {UPDCOM_DIGEST_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {UPDCOM_DIGEST_MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
    {UPDCOM_DIGEST_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {UPDCOM_DIGEST_MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {UPDCOM_DIGEST_MD5,
     "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
    // FIPS 180-2 samples
    {UPDCOM_DIGEST_SHA256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {UPDCOM_DIGEST_SHA256, "abc",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {UPDCOM_DIGEST_SHA256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {UPDCOM_DIGEST_SHA256, std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(DigestManager, KnownAnswersWholeAndInPieces) {
    for (const auto& c : kKnownAnswers) {
        for (std::size_t piece :
             {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{64}}) {
            if (c.input.size() > 100000 && piece != 0 && piece < 64) continue;
            EXPECT_EQ(digest_of(c.algorithm, c.input, piece), c.digest)
                << "algorithm " << c.algorithm << " input size " << c.input.size() << " piece "
                << piece;
        }
    }
}

TEST(DigestManager, RefusesBadArgumentsAndUnknownAlgorithms) {
    EXPECT_EQ(UpdcomDigestManagerInit(nullptr, UPDCOM_DIGEST_MD5), UPDATE_ERR_INVALID_ARGUMENT);
    for (int algorithm : {-1, 2, 99}) {
        UpdcomDigestManager* manager = reinterpret_cast<UpdcomDigestManager*>(1);
        EXPECT_EQ(UpdcomDigestManagerInit(&manager, algorithm),
                  UPDATE_ERR_DIGEST_UNKNOWN_ALGORITHM);
        EXPECT_EQ(manager, nullptr);
    }
    EXPECT_EQ(UpdcomDigestManagerAppend(nullptr, "x", 1), UPDATE_ERR_INVALID_ARGUMENT);

    for (int algorithm : {UPDCOM_DIGEST_MD5, UPDCOM_DIGEST_SHA256}) {
        UpdcomDigestManagerPtr manager;
        UpdcomDigestManager* made = nullptr;
        ASSERT_EQ(UpdcomDigestManagerInit(&made, algorithm), UPDATE_OK);
        manager.reset(made);
        EXPECT_EQ(UpdcomDigestManagerAppend(manager.get(), nullptr, 0), UPDATE_OK);
        EXPECT_EQ(UpdcomDigestManagerAppend(manager.get(), nullptr, 3),
                  UPDATE_ERR_INVALID_ARGUMENT);
        // A second Init on a manager that has a context is refused.
        EXPECT_EQ(UpdcomDigestManagerMD5Init(manager.get()), UPDATE_ERR_INVALID_ARGUMENT);
        EXPECT_EQ(UpdcomDigestManagerSHA256Init(manager.get()), UPDATE_ERR_INVALID_ARGUMENT);

        const unsigned char* first = nullptr;
        std::size_t first_length = 0;
        UpdcomDigestManagerFinish(manager.get(), &first, &first_length);
        ASSERT_NE(first, nullptr);
        const std::string text = hex(first, first_length);
        // Appending after the finish is refused; finishing again hands out the same result.
        EXPECT_EQ(UpdcomDigestManagerAppend(manager.get(), "x", 1), UPDATE_ERR_INVALID_ARGUMENT);
        const unsigned char* second = nullptr;
        std::size_t second_length = 0;
        UpdcomDigestManagerFinish(manager.get(), &second, &second_length);
        EXPECT_EQ(second, first);
        EXPECT_EQ(hex(second, second_length), text);
    }

    const unsigned char* untouched = reinterpret_cast<const unsigned char*>("keep");
    std::size_t untouched_length = 4;
    UpdcomDigestManagerFinish(nullptr, &untouched, &untouched_length);
    EXPECT_EQ(untouched_length, 4u);
    UpdcomDigestManagerUninit(nullptr);
}

TEST(DigestManagerSet, OnePassFeedsEveryMember) {
    UpdcomDigestManagerSet* set = nullptr;
    ASSERT_EQ(UpdcomDigestManagerSetInit(&set), UPDATE_OK);
    EXPECT_EQ(UpdcomDigestManagerSetInit(&set), UPDATE_ERR_INVALID_ARGUMENT);  // already holds one
    ASSERT_EQ(UpdcomDigestManagerSetAdd(set, UPDCOM_DIGEST_MD5), UPDATE_OK);
    ASSERT_EQ(UpdcomDigestManagerSetAdd(set, UPDCOM_DIGEST_SHA256), UPDATE_OK);
    EXPECT_EQ(UpdcomDigestManagerSetAdd(set, 2), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdcomDigestManagerSetAdd(set, -1), UPDATE_ERR_INVALID_ARGUMENT);

    ASSERT_EQ(UpdcomDigestManagerSetAppend(set, "a", 1), UPDATE_OK);
    ASSERT_EQ(UpdcomDigestManagerSetAppend(set, "bc", 2), UPDATE_OK);
    EXPECT_EQ(UpdcomDigestManagerSetAdd(set, UPDCOM_DIGEST_MD5), UPDATE_ERR_INVALID_ARGUMENT);

    const unsigned char* digest = nullptr;
    std::size_t length = 0;
    UpdcomDigestManagerSetFinish(set, UPDCOM_DIGEST_MD5, &digest, &length);
    EXPECT_EQ(hex(digest, length), "900150983cd24fb0d6963f7d28e17f72");
    UpdcomDigestManagerSetFinish(set, UPDCOM_DIGEST_SHA256, &digest, &length);
    EXPECT_EQ(hex(digest, length),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    UpdcomDigestManagerSetUninit(&set);
    EXPECT_EQ(set, nullptr);
}

TEST(DigestManagerSet, MissingMembersAndNullSetLeaveOutputs) {
    EXPECT_EQ(UpdcomDigestManagerSetInit(nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdcomDigestManagerSetAdd(nullptr, UPDCOM_DIGEST_MD5), UPDATE_ERR_NOT_INITIALIZED);
    EXPECT_EQ(UpdcomDigestManagerSetAppend(nullptr, "a", 1), UPDATE_ERR_INVALID_ARGUMENT);

    UpdcomDigestManagerSet* made = nullptr;
    ASSERT_EQ(UpdcomDigestManagerSetInit(&made), UPDATE_OK);
    UpdcomDigestManagerSetPtr set(made);
    ASSERT_EQ(UpdcomDigestManagerSetAdd(set.get(), UPDCOM_DIGEST_MD5), UPDATE_OK);
    ASSERT_EQ(UpdcomDigestManagerSetAppend(set.get(), "", 0), UPDATE_OK);
    EXPECT_TRUE(set->fed);

    const unsigned char* digest = nullptr;
    std::size_t length = 99;
    for (int algorithm : {UPDCOM_DIGEST_SHA256, 2}) {
        UpdcomDigestManagerSetFinish(set.get(), algorithm, &digest, &length);
        EXPECT_EQ(digest, nullptr);
        EXPECT_EQ(length, 99u);
    }
    UpdcomDigestManagerSetFinish(nullptr, UPDCOM_DIGEST_MD5, &digest, &length);
    EXPECT_EQ(digest, nullptr);
    UpdcomDigestManagerSetFinish(set.get(), UPDCOM_DIGEST_MD5, &digest, &length);
    EXPECT_EQ(hex(digest, length), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
