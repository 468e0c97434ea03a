#include "common/xml_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/update_codes.h"

namespace {

constexpr const char* kIndex =
    "<?xml version=\"1.0\"?>\n<ROOT>\n  <MODULE NAME=\"engine\">\n"
    "    <FILE NAME=\"a.so\"><EXT value=\".lz\"/></FILE>\n"
    "    <FILE NAME=\"b.dat\"/>\n  </MODULE>\n</ROOT>\n";

TEST(XmlUtil, ParsesWithoutWhitespaceText) {
    const auto tree = ScewTreeGet(kIndex, std::strlen(kIndex));
    ASSERT_NE(tree, nullptr);
    const pugi::xml_node module = tree->document_element().first_child();
    EXPECT_STREQ(module.name(), "MODULE");
    EXPECT_EQ(module.first_child().type(), pugi::node_element);  // no text node before FILE

    for (const char* bad : {"<ROOT><open></ROOT>", "", "not xml <"}) {
        EXPECT_EQ(ScewTreeGet(bad, std::strlen(bad)), nullptr) << bad;
    }
    EXPECT_EQ(ScewTreeGet(nullptr, 3), nullptr);
}

TEST(XmlUtil, AttributesOfElementsAndChildren) {
    const auto tree = ScewTreeGet(kIndex, std::strlen(kIndex));
    ASSERT_NE(tree, nullptr);
    const pugi::xml_node module = tree->document_element().child("MODULE");
    const pugi::xml_node first = module.child("FILE");
    const pugi::xml_node second = first.next_sibling("FILE");

    EXPECT_STREQ(GetAttributeValueByName(module, "NAME"), "engine");
    EXPECT_EQ(GetAttributeValueByName(module, "SOURCE"), nullptr);
    EXPECT_EQ(GetAttributeValueByName(pugi::xml_node(), "NAME"), nullptr);
    EXPECT_STREQ(GetChildElementAttributeValueByName(first, "EXT", "value"), ".lz");
    EXPECT_EQ(GetChildElementAttributeValueByName(second, "EXT", "value"), nullptr);

    // Added once, then changed in place.
    ASSERT_TRUE(AddChildElementAttributeValue(second, "EXT", "value", ".gz"));
    ASSERT_TRUE(AddChildElementAttributeValue(second, "EXT", "value", ".bz"));
    EXPECT_EQ(std::distance(second.children("EXT").begin(), second.children("EXT").end()), 1);
    EXPECT_STREQ(GetChildElementAttributeValueByName(second, "EXT", "value"), ".bz");
    EXPECT_FALSE(AddChildElementAttributeValue(pugi::xml_node(), "EXT", "value", "x"));

    const struct {
        pugi::xml_node file;
        bool skip;
        const char* expected;
    } cases[] = {{first, false, ".lz"}, {second, false, ".bz"}, {module, false, ".gz"},
                 {first, true, "unchanged"}};
    for (const auto& c : cases) {
        KX_string extension = KX_string::from("unchanged");
        EXPECT_EQ(UpdcomGenericsComputeArchiveExt(c.file, KX_string::from(".gz"), &extension, c.skip),
                  UPDATE_OK);
        EXPECT_EQ(extension.str(), c.expected);
    }
}

}  // namespace
