// Option records: construction checks, copies with values, and resetting values.
#include "options/cmdline_option.h"

#include <gtest/gtest.h>

namespace {

TEST(CmdLineOption, ConstructionChecksTheType) {
    const KX_string name = KX_string::from("name");
    struct Case {
        int type;
        int rc;
        bool has_list;
    };
    // Only the string, list and none types are accepted; 7 and -1 give 22, and only a list option
    // is made with a list.
    for (const Case c : {Case{CMDLINE_TYPE_STRING, 0, false}, Case{CMDLINE_TYPE_STRARRAY, 0, true},
                         Case{CMDLINE_TYPE_NONE, 0, false}, Case{7, 22, false},
                         Case{-1, 22, false}}) {
        CmdLineOption_ptr option;
        EXPECT_EQ(CmdLineOption_Constructor(&option, CMDLINE_KIND_OPTION, KX_string(), name, name,
                                            KX_string(), c.type, 0),
                  c.rc)
            << c.type;
        // A refused construction may leave no record, so the remaining checks are skipped for it.
        if (option == nullptr) continue;
        EXPECT_EQ(CmdLineOption_GetArrayStrVal(option.get()) != nullptr, c.has_list);
        EXPECT_FALSE(CmdLineOption_HasValue(option.get()));
    }
}

TEST(CmdLineOption, CopyCarriesTheValue) {
    CmdLineOption list;
    ASSERT_EQ(CmdLineOption_InitConstructor(&list, CMDLINE_KIND_OPTION, KX_string(),
                                            KX_string::from("pair"), KX_string(), KX_string(),
                                            CMDLINE_TYPE_STRARRAY, CMDLINE_FLAG_HIDDEN),
              0);
    ASSERT_EQ(CmdLineOption_SetArrayStrVal(&list, KX_string::from("a")), 0);
    ASSERT_EQ(CmdLineOption_SetArrayStrVal(&list, KX_string::from("b")), 0);
    // The long value is stored even on a list option, and the copy carries it along.
    CmdLineOption_SetLongVal(&list, 7);

    const CmdLineOption_ptr copy = CmdLineOption_MakeCopy(&list);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->flags, CMDLINE_FLAG_HIDDEN);
    EXPECT_TRUE(CmdLineOption_HasValue(copy.get()));
    EXPECT_EQ(CmdLineOption_GetLongVal(copy.get()), 7);
    // The copy holds its own list rather than sharing the pointer, which is why resetting the
    // original below leaves the copy's two items.
    ASSERT_NE(copy->arrayStrVal, list.arrayStrVal);
    ASSERT_EQ(KX_dynarray_count_get(copy->arrayStrVal.get()), 2);
    EXPECT_EQ(KX_strarray_item_get(copy->arrayStrVal.get(), 1), "b");

    // Resetting the original leaves the copy alone; numbers stay but count as absent.
    CmdLineOption_ResetValue(&list);
    EXPECT_FALSE(CmdLineOption_HasValue(&list));
    EXPECT_EQ(KX_dynarray_count_get(list.arrayStrVal.get()), 0);
    EXPECT_EQ(CmdLineOption_GetLongVal(&list), 7);
    EXPECT_EQ(KX_dynarray_count_get(copy->arrayStrVal.get()), 2);
    // Releasing a record leaves it empty but in place: its owner still frees it.
    CmdLineOption_Destructor(&list);
    EXPECT_EQ(CmdLineOption_GetArrayStrVal(&list), nullptr);
    EXPECT_FALSE(CmdLineOption_HasValue(&list));
}

TEST(CmdLineOption, TextValueIsCopiedInAndOut) {
    CmdLineOption option;
    ASSERT_EQ(CmdLineOption_InitConstructor(&option, CMDLINE_KIND_OPTION, KX_string::from("i"),
                                            KX_string(), KX_string(), KX_string(),
                                            CMDLINE_TYPE_STRING, 0),
              0);
    KX_string given = KX_string::from("/opt");
    // The value is stored as a copy: appending "/changed" to given afterwards does not reach the
    // option.
    CmdLineOption_SetStringVal(&option, given);
    ASSERT_TRUE(KX_string_append_cstr(&given, "/changed"));
    KX_string out = CmdLineOption_GetStringVal(&option);
    EXPECT_EQ(out, "/opt");
    EXPECT_EQ(CmdLineOption_SetArrayStrVal(&option, given), 22);  // not a list option
    CmdLineOption_ResetValue(&option);
    EXPECT_EQ(CmdLineOption_GetStringVal(&option), "");
    // The text returned earlier is its own copy, so it outlives the reset.
    EXPECT_EQ(out, "/opt");
}

TEST(CmdLineEntryDesc, RefusesNullTexts) {
    CmdLineEntryDesc_ptr entry;
    // A null long name makes the constructor return 22 and leave entry null; an entry made without
    // a section argument gets an empty section.
    EXPECT_EQ(CmdLineEntryDesc_Constructor(&entry, CMDLINE_KIND_SWITCH, "a", nullptr, "", 6, 0), 22);
    EXPECT_EQ(entry, nullptr);
    ASSERT_EQ(CmdLineEntryDesc_Constructor(&entry, CMDLINE_KIND_SWITCH, "a", "alpha", "A", 6, 0), 0);
    EXPECT_EQ(entry->longName, "alpha");
    EXPECT_EQ(entry->section, "");

    CmdLineParam_ptr param;
    ASSERT_EQ(CmdLineParam_Constructor(&param, KX_string::from("files"), 0, CMDLINE_FLAG_REPEATABLE), 0);
    // The parameter copy keeps both the name and the flags.
    const CmdLineParam_ptr param_copy = CmdLineParam_MakeCopy(param.get());
    ASSERT_NE(param_copy, nullptr);
    EXPECT_EQ(param_copy->name, "files");
    EXPECT_EQ(param_copy->flags, CMDLINE_FLAG_REPEATABLE);
}

}  // namespace
