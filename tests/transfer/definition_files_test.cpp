// The attribute and definition-file lists built from the VDF module of an index tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/update_codes.h"
#include "transfer/definition_files.h"

namespace {

// Uses EXPECT rather than ASSERT, so a parse failure is reported but the test goes on with an
// empty root element; the returned node is valid only while the document it points into lives.
pugi::xml_node load(pugi::xml_document* document, const char* xml) {
    EXPECT_TRUE(document->load_string(xml));
    return document->document_element();
}

// Follows next until null and turns each node into "name=value", so a whole list, head first, can
// be compared in one expectation.
std::vector<std::string> attribute_texts(const VdfAttributeNode* list) {
    std::vector<std::string> texts;
    for (; list != nullptr; list = list->next) texts.push_back(std::string(list->name) + "=" + list->value);
    return texts;
}

// Only child elements that have a value attribute become nodes: NOVALUE and the loose text are
// skipped, and an empty value still counts, as "B=" shows. Each new node goes in front, so the
// three elements A, B, C read back as C, B, A.
TEST(DefinitionFilesTest, AttributeListHoldsChildrenWithValuesInReverseOrder) {
    pugi::xml_document document;
    const pugi::xml_node init = load(&document, R"(<DEFUPDINIT><A value="1"/><NOVALUE/>
        text<B value=""/><C value="x y"/></DEFUPDINIT>)");
    VdfAttributeNode* list = nullptr;
    ASSERT_EQ(VdfAttributeListGet(init, &list), UPDATE_OK);
    EXPECT_EQ(attribute_texts(list), (std::vector<std::string>{"C=x y", "B=", "A=1"}));
    // Handed over on its own, an element without a value attribute is refused rather than skipped.
    EXPECT_EQ(VdfAttributeListAdd(&list, init.child("NOVALUE")), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(VdfAttributeListAdd(nullptr, init.child("A")), UPDATE_ERR_INVALID_ARGUMENT);
    // A default-constructed pugi::xml_node is the null node, which the list functions refuse.
    EXPECT_EQ(VdfAttributeListGet(pugi::xml_node(), &list), UPDATE_ERR_INVALID_ARGUMENT);
    // Destroy frees the whole chain and also resets the caller's pointer, which the next line
    // checks.
    VdfAttributeListDestroy(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(VdfAttributeListCreate(nullptr), UPDATE_ERR_INVALID_ARGUMENT);
}

// The first FILE has a NAME value but no DEFUPD, the second has DEFUPD but a NAME without value,
// and the third has no NAME. Each Add still returns UPDATE_OK but adds no node, and instead marks
// the file element useRegularUpdate="true" in the tree itself.
TEST(DefinitionFilesTest, UnusableFilesAreLeftToTheRegularUpdate) {
    pugi::xml_document document;
    const pugi::xml_node module = load(&document, R"(<MODULE>
        <FILE><NAME value="a.vdf"/></FILE>
        <FILE><NAME/><DEFUPD/></FILE>
        <FILE><DEFUPD/></FILE></MODULE>)");
    DorAduateFileNode* list = nullptr;
    // Create gives an empty list, that is a null head, which stays null through the three adds
    // below.
    ASSERT_EQ(DorAduateListCreate(&list), UPDATE_OK);
    for (pugi::xml_node file : module.children("FILE")) {
        EXPECT_EQ(DorAduateListAdd(&list, file), UPDATE_OK);
        EXPECT_STREQ(file.attribute("useRegularUpdate").value(), "true");
    }
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(DorAduateListAdd(&list, pugi::xml_node()), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(DorAduateListAdd(nullptr, module.first_child()), UPDATE_ERR_INVALID_ARGUMENT);
}

TEST(DefinitionFilesTest, NodesTakeNameVersionsAndDate) {
    // Each case appends version and date children to a file that always has a NAME and a DEFUPD,
    // so the add succeeds and only the parsed numbers differ. An empty brace stands for all zeros.
    struct Case {
        const char* children;
        VdfVersionNumber version;
        VdfDateTime date;
    };
    const Case cases[] = {
        {"<VdfVersion>7.1.2.3</VdfVersion><VdfDate>20261215_102030</VdfDate>",
         {{7, 1, 2, 3}}, {2026, 12, 15, 10, 20, 30}},
        {"<VdfVersion> -1. 2.+3.4x</VdfVersion>", {{-1, 2, 3, 4}}, {}},
        // Three numbers or a number that does not fit give no version at all.
        {"<VdfVersion>7.1.2</VdfVersion>", {}, {}},
        {"<VdfVersion>7.1.2.99999999999</VdfVersion>", {}, {}},
        // A year and a month alone give no date; a day more is kept.
        {"<VdfDate>202612</VdfDate>", {}, {}},
        {"<VdfDate>20261215</VdfDate>", {}, {2026, 12, 15, 0, 0, 0}},
        {"<VdfDate>20261215_1</VdfDate>", {}, {2026, 12, 15, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        pugi::xml_document document;
        const std::string xml = std::string(R"(<FILE><NAME value="dir/sub/x.vdf"/><DEFUPD/>)") +
                                c.children + "</FILE>";
        const pugi::xml_node file = load(&document, xml.c_str());
        DorAduateFileNode* list = nullptr;
        ASSERT_EQ(DorAduateListAdd(&list, file), UPDATE_OK);
        ASSERT_NE(list, nullptr);
        // The name is cut after the last '/', and the pointer lands inside the XML's own attribute
        // text: "dir/sub/" is 8 characters long. The node therefore refers to the document's
        // memory and must not outlive it.
        EXPECT_STREQ(list->fileName, "x.vdf");
        EXPECT_EQ(list->fileName, file.child("NAME").attribute("value").value() + 8);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(list->VdfVersion.part[i], c.version.part[i]) << i;
        // Without a ReqMinEngine child, the minimum engine version stays zero.
        EXPECT_EQ(list->ReqMinEngine.part[0], 0);
        const VdfDateTime& d = list->VdfDate;
        EXPECT_EQ(std::vector<int>({d.year, d.month, d.day, d.hour, d.minute, d.second}),
                  std::vector<int>({c.date.year, c.date.month, c.date.day, c.date.hour,
                                    c.date.minute, c.date.second}));
        // A file that can be used is not marked for the regular update, unlike the files in the
        // test above.
        EXPECT_FALSE(file.attribute("useRegularUpdate"));
        DorAduateListDestroy(&list);
        EXPECT_EQ(list, nullptr);
    }
}

// b.vdf is added last and so heads the list. Its empty DEFUPD gives no attributes, while a.vdf's
// DEFUPD children become its attribute list.
TEST(DefinitionFilesTest, ListHeadIsTheLastFileAdded) {
    pugi::xml_document document;
    const pugi::xml_node module = load(&document, R"(<MODULE>
        <FILE><NAME value="a.vdf"/><DEFUPD><K value="1"/></DEFUPD></FILE>
        <FILE><NAME value="b.vdf"/><DEFUPD/></FILE></MODULE>)");
    DorAduateFileNode* list = nullptr;
    for (pugi::xml_node file : module.children("FILE")) ASSERT_EQ(DorAduateListAdd(&list, file), UPDATE_OK);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->fileName, "b.vdf");
    EXPECT_EQ(list->attributes, nullptr);
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->fileName, "a.vdf");
    EXPECT_EQ(attribute_texts(list->next->attributes), std::vector<std::string>{"K=1"});
    EXPECT_EQ(list->next->next, nullptr);
    DorAduateListDestroy(&list);
}

}  // namespace
