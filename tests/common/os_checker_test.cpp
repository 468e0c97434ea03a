/*
 * Tests the OS checker, which names the running platform and matches comma-separated OS filter
 * strings against a version tree. The fixture builds the tree in SetUp and releases it in
 * TearDown, so each test gets a fresh tree. CheckOs tells whether a filter admits this machine,
 * while ValidateOsString tells whether every name in it is known. The last test passes release
 * file paths in order to the Ex user-agent call and checks the info text it builds, which ends
 * with the glibc version.
 */
#include "common/os_checker.h"

#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include <string>

#include "common/update_codes.h"
#include "support/temp_dir.h"

namespace {

KX_string S(const std::string& text) { return KX_string::from(text); }

std::string own_name() {
    KX_string name;
    EXPECT_EQ(UpdcomOsCheckerGetComputerVersionString(&name), UPDATE_OK);
    return name.str();
}

class OsCheckerTest : public skarpel::testing::TempDirTest {
protected:
    void SetUp() override { ASSERT_EQ(UpdcomOsCheckerInitVersionTree(&tree), UPDATE_OK); }
    void TearDown() override { EXPECT_EQ(UpdcomOsCheckerUninitVersionTree(&tree), UPDATE_OK); }
    UpdcomStringMap* tree = nullptr;
};

TEST_F(OsCheckerTest, ComputerVersionFollowsTheBuildArchitecture) {
#if defined(__linux__) && defined(__x86_64__)
    // Only these two architectures have a fixed expected name; elsewhere only the tree size and
    // the null check run.
    EXPECT_EQ(own_name(), "LINUX_GLIBC22_X64");
#elif defined(__linux__) && defined(__i386__)
    EXPECT_EQ(own_name(), "LINUX_GLIBC22_I386");
#endif
    // The tree built by SetUp is expected to hold 17 entries.
    EXPECT_EQ(tree->elements.size(), 17u);
    EXPECT_EQ(UpdcomOsCheckerGetComputerVersionString(nullptr), UPDATE_ERR_INVALID_ARGUMENT);
}

TEST_F(OsCheckerTest, FiltersAdmitAndValidate) {
    const std::string self = own_name();
    ASSERT_FALSE(self.empty());
    // A sibling of this machine's name in the tree.
    const std::string sibling = self == "LINUX_GLIBC20_I386" ? "LINUX_GLIBC22_I386" : "LINUX_GLIBC20_I386";
    // Rows show that "ALL" admits any machine, that names match case-sensitively, that spaces are
    // not trimmed, that empty items between commas are skipped, and that one known matching name
    // admits even when the filter is invalid.
    const struct {
        std::string filter;
        bool admitted;
        bool valid;
    } cases[] = {
        {"ALL", true, true},
        {self + ",SOLARIS_9_I386", true, true},
        {sibling, false, true},
        {self + ", ALL", true, false},  // " ALL" is an unknown name
        {"linux_glibc22_i386", false, false},
        {"", false, false},
        {",,ALL,", true, true},
        {"SOLARIS_9_I386,UNKNOWN_OS", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdcomOsCheckerCheckOs(tree, S(c.filter)), c.admitted) << c.filter;
        EXPECT_EQ(UpdcomOsCheckerValidateOsString(tree, S(c.filter)), c.valid) << c.filter;
    }
    EXPECT_FALSE(UpdcomOsCheckerValidateOsString(nullptr, S("ALL")));
}

TEST_F(OsCheckerTest, ParsesFilterIntoList) {
    KX_strarray* list = nullptr;
    // Empty fields are dropped but spaces are kept, so "A,,B, C" gives A, B and " C".
    ASSERT_EQ(UpdcomOsCheckerParseOsString(&list, S("A,,B, C")), UPDATE_OK);
    ASSERT_EQ(KX_dynarray_count_get(list), 3);
    EXPECT_STREQ(KX_strarray_item_get_cstr(list, 0), "A");
    EXPECT_STREQ(KX_strarray_item_get_cstr(list, 2), " C");
    // A non-null list pointer is refused rather than overwritten, and an empty filter is refused
    // as well.
    EXPECT_EQ(UpdcomOsCheckerParseOsString(&list, S("A")), UPDATE_ERR_INVALID_ARGUMENT);
    KX_dynarray_destroy(list);
    KX_strarray* none = nullptr;
    EXPECT_EQ(UpdcomOsCheckerParseOsString(&none, S("")), UPDATE_ERR_INVALID_ARGUMENT);
}

TEST_F(OsCheckerTest, UserAgentFieldsFromTheFirstReadableReleaseFile) {
    const std::string glibc = std::string("GLIBC ") + gnu_get_libc_version();
    const std::string missing = dir.file("missing-release");
    const std::string debian = dir.write("debian_version", "\t 12.4 \r\nsecond line\n");
    const std::string empty = dir.write("empty-release", "");
    const std::string later = dir.write("later-release", "Later 1\n");
    // Missing files are skipped. The first readable one supplies its first line, trimmed of
    // spaces, tabs and CR, after "DISTRO RELEASE". An empty but readable file still stops the
    // search, so the info is then only the glibc text.
    const struct {
        std::vector<std::string> files;
        std::string info;
    } cases[] = {
        {{missing, debian, later}, "DISTRO RELEASE 12.4 " + glibc},
        {{missing}, glibc},
        {{empty, later}, glibc},  // only the first readable file counts
        {{later}, "DISTRO RELEASE LATER 1 " + glibc},
    };
    for (const auto& c : cases) {
        std::vector<const char*> paths;
        // The pointers borrow from c.files, which outlives the call.
        for (const auto& file : c.files) paths.push_back(file.c_str());
        KX_string os;
        KX_string info;
        ASSERT_EQ(UpdcomOsCheckerGetUserAgentOsAndOsInfoEx(&os, &info, paths.data(), paths.size()),
                  UPDATE_OK);
        std::string expected = c.info;
        // The expected text is upper-cased because the info string comes back in upper case, as
        // "Later 1" becoming "LATER 1" shows.
        for (char& ch : expected) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(info.str(), expected);
        EXPECT_EQ(os.str().rfind("LINUX ", 0), 0u) << os.str();
    }
    KX_string os;
    EXPECT_EQ(UpdcomOsCheckerGetUserAgentOsAndOsInfo(&os, nullptr), UPDATE_ERR_INVALID_ARGUMENT);
}

}  // namespace
