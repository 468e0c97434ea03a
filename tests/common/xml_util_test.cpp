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

    for (const char* bad : {"<ROOT><open></ROOT>", "", "not xml <", "<ROOT/>text after the root",
                            "<ROOT/><SECOND/>", "<ROOT a=\"1\" a=\"2\"/>",
                            "<ROOT><A b=\"1\" b=\"1\"/></ROOT>", "<ROOT>&undefined;</ROOT>",
                            "<ROOT v=\"&nbsp;\"/>", "<ROOT>&#xZZ;</ROOT>"}) {
        EXPECT_EQ(ScewTreeGet(bad, std::strlen(bad)), nullptr) << bad;
    }
    EXPECT_EQ(ScewTreeGet(nullptr, 3), nullptr);
    // What XML allows still loads: predefined entities, character references, comments,
    // declarations and CDATA sections, also with an "&" of their own.
    for (const char* good : {"<?xml version=\"1.0\"?>\n<!-- a & b -->\n<ROOT/>\n",
                             "<ROOT v=\"&lt;&amp;&#65;&#x42;\">&gt;&quot;&apos;</ROOT>",
                             "<ROOT><![CDATA[a & b]]></ROOT>"}) {
        EXPECT_NE(ScewTreeGet(good, std::strlen(good)), nullptr) << good;
    }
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
