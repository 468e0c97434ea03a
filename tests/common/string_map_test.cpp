#include "common/string_map.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/update_codes.h"

namespace {

KX_string S(const char* text) { return KX_string::from(text); }

class StringMapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(UpdcomStringMapInit(&map), UPDATE_OK); }
    void TearDown() override { EXPECT_EQ(UpdcomStringMapUninit(&map), UPDATE_OK); }

    void set(std::vector<std::pair<const char*, const char*>> pairs) {
        for (const auto& [key, value] : pairs) {
            ASSERT_EQ(UpdcomStringMapAddElement(map, S(key), S(value), 0, 0), UPDATE_OK);
        }
    }

    UpdcomStringMap* map = nullptr;
};

TEST_F(StringMapTest, ExpandsVariables) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> variables;
        const char* text;
        int result;
        const char* expanded;
        const char* name;  // handed out on 558
    };
    const Case cases[] = {
        {{{"A", "x"}}, "%A%/%A%", UPDATE_OK, "x/x", ""},
        {{{"A", "%B%"}, {"B", "y"}}, "%A%", UPDATE_OK, "y", ""},
        {{{"A", "x"}}, "no variables", UPDATE_OK, "no variables", ""},
        {{{"E", ""}}, "a%E%b", UPDATE_OK, "ab", ""},
        {{}, "100%", UPDATE_ERR_UNDEFINED_VARIABLE, "100%", ""},
        {{}, "a%b", UPDATE_ERR_UNDEFINED_VARIABLE, "a%b", "b"},
        {{{"A", "x"}}, "%a%", UPDATE_ERR_UNDEFINED_VARIABLE, "%a%", "a"},
        {{{"A", "1"}}, "%A%-%U%", UPDATE_ERR_UNDEFINED_VARIABLE, "1-%U%", "U"},
        // Cycles end instead of expanding for ever.
        {{{"A", "%A%"}}, "%A%", UPDATE_ERR_UNDEFINED_VARIABLE, "%A%", "A"},
        {{{"A", "<%B%>"}, {"B", "%A%"}}, "%A%", UPDATE_ERR_UNDEFINED_VARIABLE, nullptr, nullptr},
        // Exponential growth is bounded too.
        {{{"A", "%B%%B%"}, {"B", "%A%%A%"}}, "%A%", UPDATE_ERR_UNDEFINED_VARIABLE, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        UpdcomStringMapClear(map);
        set(c.variables);
        KX_string text = S(c.text);
        KX_string name;
        EXPECT_EQ(UpdcomStringMapReplaceVariable(map, &text, &name), c.result) << c.text;
        if (c.expanded != nullptr) {
            EXPECT_EQ(text.str(), c.expanded) << c.text;
        }
        if (c.name != nullptr) {
            EXPECT_EQ(name.str(), c.name) << c.text;
        }
        EXPECT_LE(text.size(), UPDCOM_MAX_EXPANDED_LENGTH);
    }
}

TEST_F(StringMapTest, AddModes) {
    set({{"K", "1"}});
    EXPECT_EQ(UpdcomStringMapAddElement(map, S("K"), S("2"), 0, 1), UPDATE_OK);
    EXPECT_EQ(UpdcomStringMapAddElement(map, S("K"), S(""), 0, 1), UPDATE_OK);
    UpdcomStringMapElement* element = nullptr;
    ASSERT_EQ(UpdcomStringMapFindKey(map, S("K"), &element), UPDATE_OK);
    EXPECT_EQ(element->value.str(), "1,2");

    EXPECT_EQ(UpdcomStringMapAddElement(map, S("K"), S("3"), 0, 0), UPDATE_OK);
    EXPECT_EQ(element->value.str(), "3");

    EXPECT_EQ(UpdcomStringMapAddElement(map, S("D"), S("first"), 1, 0), UPDATE_OK);
    EXPECT_EQ(UpdcomStringMapAddElement(map, S("D"), S("second"), 1, 0), UPDATE_OK);
    EXPECT_EQ(UpdcomStringMapAddElement(map, S("X"), S("ignored"), 7, 0), UPDATE_OK);
    EXPECT_EQ(map->elements.size(), 3u);
    ASSERT_EQ(UpdcomStringMapFindKey(map, S("D"), &element), UPDATE_OK);
    EXPECT_EQ(element->value.str(), "first");
    EXPECT_EQ(UpdcomStringMapFindKey(map, S("k"), &element), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdcomStringMapAddElement(nullptr, S("a"), S("b"), 0, 0), UPDATE_ERR_INVALID_ARGUMENT);
}

TEST_F(StringMapTest, AddsEveryKeyOfAList) {
    EXPECT_EQ(UpdcomUtilsAddElementsToStrMap(map, S("m1, m2\tm1,,"), S("/opt")), UPDATE_OK);
    ASSERT_EQ(map->elements.size(), 2u);
    EXPECT_EQ(map->elements[0].key.str(), "m1");
    EXPECT_EQ(map->elements[0].value.str(), "/opt,/opt");
    EXPECT_EQ(map->elements[1].key.str(), "m2");
}

TEST_F(StringMapTest, FillsPublicPairs) {
    UpdateNameValuePair* pairs = nullptr;
    EXPECT_EQ(UpdcomUtilsFillUpdateDataVariables(&pairs, map), UPDATE_OK);
    EXPECT_EQ(pairs, nullptr);  // an empty map gives no block

    UpdcomStringMapAddElement(map, S("A"), S("1"), 1, 0);
    UpdcomStringMapAddElement(map, S("B"), S(""), 1, 0);
    UpdcomStringMapAddElement(map, S(""), S("v"), 1, 0);
    ASSERT_EQ(UpdcomUtilsFillUpdateDataVariables(&pairs, map), UPDATE_OK);
    ASSERT_NE(pairs, nullptr);
    EXPECT_STREQ(pairs[0].name, "A");
    EXPECT_STREQ(pairs[0].value, "1");
    EXPECT_STREQ(pairs[1].name, "B");
    EXPECT_EQ(pairs[1].value, nullptr);
    EXPECT_STREQ(pairs[2].name, "");
    EXPECT_EQ(pairs[3].name, nullptr);
    EXPECT_EQ(pairs[3].value, nullptr);

    UpdateNameValuePair* before = pairs;
    EXPECT_EQ(UpdcomUtilsFillUpdateDataVariables(&pairs, map), UPDATE_OK);
    EXPECT_EQ(pairs, before);  // an existing block is kept
    UpdcomUtilsFreeUpdateDataVariables(&pairs);
    EXPECT_EQ(pairs, nullptr);
}

TEST(StringMap, NullArguments) {
    EXPECT_EQ(UpdcomStringMapInit(nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    UpdcomStringMap* map = nullptr;
    EXPECT_EQ(UpdcomStringMapUninit(&map), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdcomStringMapUninit(nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdcomStringMapClear(nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    KX_string text = S("%A%");
    EXPECT_EQ(UpdcomStringMapReplaceVariable(nullptr, &text, nullptr), UPDATE_ERR_INVALID_ARGUMENT);
}

}  // namespace
