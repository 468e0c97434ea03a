#include "common/temp_names.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

bool only_template_characters(const std::string& text) {
    return text.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") ==
           std::string::npos;
}

TEST(TempNames, TemplateReplacesTrailingXOnly) {
    KX_string text = KX_string::from("aXbXXXX");
    EXPECT_EQ(UpdcomUtilsGenerateTemplate(&text), 0);
    const std::string value = text.str();
    ASSERT_EQ(value.size(), 7u);
    EXPECT_EQ(value.substr(0, 3), "aXb");
    EXPECT_TRUE(only_template_characters(value.substr(3)));

    KX_string empty;
    EXPECT_EQ(UpdcomUtilsGenerateTemplate(&empty), 0);
    EXPECT_TRUE(empty.empty());

    // Names made in quick succession differ (no reseeding from the clock).
    KX_string first = KX_string::from("XXXXXXXXXX");
    KX_string second = first;
    UpdcomUtilsGenerateTemplate(&first);
    UpdcomUtilsGenerateTemplate(&second);
    EXPECT_NE(first.str(), second.str());
}

class TempDirectoryTest : public skarpel::testing::TempDirTest {};

TEST_F(TempDirectoryTest, ChoosesAFreshName) {
    KX_string directory = KX_string::from(dir.path().string() + "/");
    ASSERT_EQ(UpdcomUtilsGenerateTempDirectory(&directory, "skarpel_"), 0);
    const fs::path chosen(directory.str());
    EXPECT_EQ(chosen.parent_path(), dir.path());
    const std::string name = chosen.filename().string();
    ASSERT_EQ(name.size(), 14u);
    EXPECT_EQ(name.substr(0, 8), "skarpel_");
    EXPECT_TRUE(only_template_characters(name.substr(8)));
    EXPECT_FALSE(fs::exists(chosen));  // the directory itself is not created
}

TEST_F(TempDirectoryTest, ReusesADirectoryLeftBehind) {
    dir.write("skarpel_abcdef", "a file is not reused");
    dir.write("skarpel_toolong/x", "");
    fs::create_directories(dir.path() / "SKARPEL_Q1w2E3");
    KX_string directory = KX_string::from(dir.path().string());
    ASSERT_EQ(UpdcomUtilsGenerateTempDirectory(&directory, "skarpel_"), 0);
    EXPECT_EQ(directory.str(), dir.path().string() + "/SKARPEL_Q1w2E3");
}

// Only a real directory of the running user that no one else may write into is reused; a planted
// link or a directory open to others gets a fresh name beside it.
TEST_F(TempDirectoryTest, ReusesOnlyOwnPrivateDirectories) {
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> plant;
        bool reused;
    };
    const Case cases[] = {
        {"own directory", [](const fs::path& p) { fs::create_directories(p); }, true},
        {"link to a directory elsewhere",
         [&](const fs::path& p) { fs::create_directory_symlink(elsewhere, p); }, false},
        {"directory writable by others",
         [](const fs::path& p) {
             fs::create_directories(p);
             fs::permissions(p, fs::perms::all);
         },
         false},
        {"directory writable by the group",
         [](const fs::path& p) {
             fs::create_directories(p);
             fs::permissions(p, fs::perms::owner_all | fs::perms::group_write);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path parent = dir.path() / "parent";
        fs::remove_all(parent);
        fs::create_directories(parent);
        const fs::path planted = parent / "skarpel_abc123";
        c.plant(planted);
        KX_string directory = KX_string::from(parent.string());
        ASSERT_EQ(UpdcomUtilsGenerateTempDirectory(&directory, "skarpel_"), 0);
        if (c.reused) {
            EXPECT_EQ(directory.str(), planted.string());
        } else {
            EXPECT_NE(directory.str(), planted.string());
            EXPECT_FALSE(fs::exists(fs::symlink_status(directory.str())));
        }
    }
    if (::geteuid() == 0) {  // a directory of another user: only root can make one here
        const fs::path planted = dir.path() / "skarpel_other1";
        fs::create_directories(planted);
        ASSERT_EQ(::chown(planted.c_str(), 4242, 4242), 0);
        KX_string directory = KX_string::from(dir.path().string());
        ASSERT_EQ(UpdcomUtilsGenerateTempDirectory(&directory, "skarpel_"), 0);
        EXPECT_NE(directory.str(), planted.string());
    }
}

TEST_F(TempDirectoryTest, FailuresLeaveTheTemplate) {
    const struct {
        std::string parent;
        int result;
    } cases[] = {{"", 22}, {dir.file("missing"), 2}};
    for (const auto& c : cases) {
        KX_string directory = KX_string::from(c.parent);
        EXPECT_EQ(UpdcomUtilsGenerateTempDirectory(&directory, "pre"), c.result) << c.parent;
        EXPECT_EQ(directory.str(), "preXXXXXX");
    }
}

}  // namespace
