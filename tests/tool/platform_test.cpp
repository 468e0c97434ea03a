// The platform table: look-ups, case rules and the names that follow from the platform.
#include <gtest/gtest.h>

#include <string>

#include "tool/skarpel_data.h"
#include "tool/skarpel_platform.h"

namespace {

TEST(PlatformTest, LookUpsIgnoreCaseAndTakeTheFirstMatchingRow) {
    EXPECT_EQ(SkarpelHelperGetPlatformIndex("linux_glibc22"), 1);
    EXPECT_EQ(SkarpelHelperGetPlatformIndex("WIN64"), 10);
    EXPECT_EQ(SkarpelHelperGetPlatformIndex("Win_KX13"), 11);
    EXPECT_EQ(SkarpelHelperGetPlatformIndex("linux"), -1);
    EXPECT_EQ(SkarpelHelperGetPlatformIndex(""), -1);
    // Two rows report "WIN32": the host is detected as "win32", not "win_kx13".
    EXPECT_EQ(SkarpelHelperGetOsIndex("WIN32"), 9);
    EXPECT_EQ(SkarpelHelperGetOsIndex("linux_glibc22_i386"), 1);
    EXPECT_EQ(SkarpelHelperGetOsIndex("LINUX_GLIBC22"), -1);
}

TEST(PlatformTest, TheGenericWindowsChecksCompareExactly) {
    EXPECT_TRUE(SkarpelHelperIsWin32GenericPlatform(KX_string::from("win32")));
    EXPECT_TRUE(SkarpelHelperIsWin32GenericPlatform(KX_string::from("win_kx13")));
    EXPECT_TRUE(SkarpelHelperIsWin32KX13Platform(KX_string::from("win_kx13")));
    EXPECT_FALSE(SkarpelHelperIsWin32KX13Platform(KX_string::from("win32")));
    EXPECT_FALSE(SkarpelHelperIsWin32GenericPlatform(KX_string::from("WIN32")));
    EXPECT_FALSE(SkarpelHelperIsWin32GenericPlatform(KX_string::from("win64")));
}

TEST(PlatformTest, ArchiveNamesKeepThePlatformAsWritten) {
    struct Case {
        const char* platform;
        int engine;
        const char* archive;
    };
    const Case cases[] = {
        {"linux_glibc22", SKARPEL_ENGINE_DEFAULT, "skarpel-linux_glibc22-int.zip"},
        {"linux_glibc22", SKARPEL_ENGINE_NEXT, "xskarpel-linux_glibc22-int.zip"},
        {"WIN32", SKARPEL_ENGINE_DEFAULT, "skarpel-WIN32-int.zip"},
        {"win32", SKARPEL_ENGINE_DEFAULT, "vdf_skarpel.zip"},
        {"win32", SKARPEL_ENGINE_NEXT, "xvdf_skarpel.zip"},
        {"win_kx13", SKARPEL_ENGINE_NEXT, "xvdf_skarpel.zip"},
        {"win64", SKARPEL_ENGINE_NEXT, "xskarpel-win64-int.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " engine " + std::to_string(c.engine));
        EXPECT_EQ(SkarpelHelperArchiveName(KX_string::from(c.platform), c.engine).str(), c.archive);
    }
}

TEST(PlatformTest, TheNextGenerationInfoFileCarriesAnX) {
    KX_string path;
    ASSERT_EQ(SkarpelHelperInfoFilePath(11, SKARPEL_ENGINE_NEXT, &path), 0);
    EXPECT_EQ(path.str(), "/idx/xskarpel13-win32-int.info.gz");
    ASSERT_EQ(SkarpelHelperInfoFilePath(1, SKARPEL_ENGINE_DEFAULT, &path), 0);
    EXPECT_EQ(path.str(), "/idx/skarpel-linux_glibc22-int.info.gz");
    ASSERT_EQ(SkarpelHelperInfoFilePath(1, SKARPEL_ENGINE_NEXT, &path), 0);
    EXPECT_EQ(path.str(), "/idx/xskarpel-linux_glibc22-int.info.gz");
}

TEST(PlatformTest, TheListOfValidNamesQuotesAllTwelveInTableOrder) {
    KX_string list;
    SkarpelHelperGetPlatforms(&list);
    EXPECT_EQ(list.str(),
              "'freebsd_v62', 'linux_glibc22', 'linux_glibc22_s390', 'openbsd_v39', "
              "'solaris_sparc', 'solaris_sparc64_v8', 'linux_glibc24_x86_64', 'macosx_x86_32', "
              "'macosx_x86_64', 'win32', 'win64', 'win_kx13'");
}

}  // namespace
