// Expected digests found among the children of an index element.
#include "common/digest_index.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <string>

#include "common/digest_manager.h"
#include "common/update_codes.h"

namespace {

struct Case {
    const char* children;
    int kind;
    int rc;
    int algorithm;
    const char* value;
};

TEST(DigestIndex, FindsTheDigestOfEachKind) {
    const Case cases[] = {
        // CHECKSUM wins over the older element wherever it stands.
        {R"(<FILEMD5 value="old"/><CHECKSUM type="FILE" algorithm="SHA256" value="new"/>)",
         UPDCOM_DIGEST_KIND_FILE, UPDATE_OK, UPDCOM_DIGEST_SHA256, "new"},
        {R"(<CHECKSUM type="FILE" algorithm="SHA256" value="new"/><FILEMD5 value="old"/>)",
         UPDCOM_DIGEST_KIND_FILE, UPDATE_OK, UPDCOM_DIGEST_SHA256, "new"},
        // Among older elements the last wins; the first matching CHECKSUM ends the search.
        {R"(<FILEMD5 value="a"/><SIZE value="3"/><FILEMD5 value="b"/>)", UPDCOM_DIGEST_KIND_FILE,
         UPDATE_OK, UPDCOM_DIGEST_MD5, "b"},
        {R"(<CHECKSUM type="FILE" algorithm="MD5" value="m"/><CHECKSUM type="FILE" algorithm="SHA256" value="s"/>)",
         UPDCOM_DIGEST_KIND_FILE, UPDATE_OK, UPDCOM_DIGEST_MD5, "m"},
        // Only the wanted kind counts.
        {R"(<CHECKSUM type="ZIP" algorithm="SHA256" value="z"/><FILEMD5 value="f"/>)",
         UPDCOM_DIGEST_KIND_FILE, UPDATE_OK, UPDCOM_DIGEST_MD5, "f"},
        {R"(<ZIPMD5 value="z"/><FILEMD5 value="f"/>)", UPDCOM_DIGEST_KIND_ZIP, UPDATE_OK,
         UPDCOM_DIGEST_MD5, "z"},
        {R"(<OLDFILEMD5 value="o"/>)", UPDCOM_DIGEST_KIND_OLDFILE, UPDATE_OK, UPDCOM_DIGEST_MD5,
         "o"},
        {R"(<PEFILEMD5 value="p"/>)", UPDCOM_DIGEST_KIND_PEFILE, UPDATE_OK, UPDCOM_DIGEST_MD5, "p"},
        {R"(<MD5 value="i"/>)", UPDCOM_DIGEST_KIND_INFO, UPDATE_OK, UPDCOM_DIGEST_MD5, "i"},
        {R"(<CHECKSUM type="IDX" algorithm="SHA256" value="x"/>)", UPDCOM_DIGEST_KIND_INDEX,
         UPDATE_OK, UPDCOM_DIGEST_SHA256, "x"},
        // No match: the index kind has no older element; other algorithms, missing attributes,
        // other case, unknown kinds.
        {R"(<MD5 value="i"/>)", UPDCOM_DIGEST_KIND_INDEX, UPDATE_ERR_INTEGRITY, -1, nullptr},
        {R"(<CHECKSUM type="FILE" algorithm="SHA1" value="x"/>)", UPDCOM_DIGEST_KIND_FILE,
         UPDATE_ERR_INTEGRITY, -1, nullptr},
        {R"(<CHECKSUM type="FILE" value="x"/>)", UPDCOM_DIGEST_KIND_FILE, UPDATE_ERR_INTEGRITY, -1,
         nullptr},
        {R"(<CHECKSUM type="FILE" algorithm="MD5"/><FILEMD5/>)", UPDCOM_DIGEST_KIND_FILE,
         UPDATE_ERR_INTEGRITY, -1, nullptr},
        {R"(<CHECKSUM type="file" algorithm="MD5" value="x"/><filemd5 value="y"/>)",
         UPDCOM_DIGEST_KIND_FILE, UPDATE_ERR_INTEGRITY, -1, nullptr},
        {R"(<CHECKSUM type="FILE" algorithm="sha256" value="x"/>)", UPDCOM_DIGEST_KIND_FILE,
         UPDATE_ERR_INTEGRITY, -1, nullptr},
        {R"(<FILEMD5 value="x"/>)", 6, UPDATE_ERR_INTEGRITY, -1, nullptr},
        {R"(<FILEMD5 value="x"/>)", -1, UPDATE_ERR_INTEGRITY, -1, nullptr},
        {"", UPDCOM_DIGEST_KIND_FILE, UPDATE_ERR_INTEGRITY, -1, nullptr},
    };
    for (const auto& c : cases) {
        pugi::xml_document document;
        const std::string text = std::string("<FILE>") + c.children + "</FILE>";
        ASSERT_TRUE(document.load_string(text.c_str())) << text;
        int algorithm = -1;
        const char* value = nullptr;
        EXPECT_EQ(
            UpdcomDigestAttributesGet(document.document_element(), c.kind, &algorithm, &value),
            c.rc)
            << text;
        EXPECT_EQ(algorithm, c.algorithm) << text;
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr) << text;
        } else {
            ASSERT_NE(value, nullptr) << text;
            EXPECT_STREQ(value, c.value) << text;
        }
    }
}

TEST(DigestIndex, UnnamedChildAndBadArguments) {
    pugi::xml_document document;
    pugi::xml_node file = document.append_child("FILE");
    file.append_child("FILEMD5").append_attribute("value") = "x";
    file.append_child(pugi::node_element);  // an element without a name
    int algorithm = -1;
    const char* value = nullptr;
    EXPECT_EQ(UpdcomDigestAttributesGet(file, UPDCOM_DIGEST_KIND_FILE, &algorithm, &value), 530);
    EXPECT_FALSE(UpdcomDigestTagAttributesGet(file.last_child(), UPDCOM_DIGEST_KIND_FILE,
                                              &algorithm, &value));

    EXPECT_EQ(
        UpdcomDigestAttributesGet(pugi::xml_node(), UPDCOM_DIGEST_KIND_FILE, &algorithm, &value),
        UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdcomDigestAttributesGet(file, UPDCOM_DIGEST_KIND_FILE, nullptr, &value),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_FALSE(UpdcomDigestTagAttributesGet(file.first_child(), UPDCOM_DIGEST_KIND_FILE,
                                              &algorithm, nullptr));
}

}  // namespace
