/*
 * Checks the library's start and stop cycle and its stand-alone helpers. Before UpdateInit, the
 * file and version helpers refuse with UPDATE_ERR_NOT_INITIALIZED, while UpdateGetVersion, error
 * lookup and UpdateDataInit work at any time. UpdateInit also brings up KX_is_inited and
 * UpdateUninit takes it down again, and the cycle can be repeated. The second test checks
 * recursive removal, application name lookup, version parsing and the allocator pair on real
 * files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/kx_init.h"
#include "engine/update.h"
#include "support/temp_dir.h"

namespace {

class UpdateLifeCycleTest : public skarpel::testing::TempDirTest {};

TEST_F(UpdateLifeCycleTest, OperationsNeedTheInitialisedLibrary) {
    ASSERT_FALSE(UpdateIsInited());
    // Stopping a library that was never started returns UPDATE_OK, which keeps fixture teardowns
    // harmless.
    EXPECT_EQ(UpdateUninit(), UPDATE_OK);  // nothing to undo
    EXPECT_EQ(UpdateUtilsDirRemoveRecursive(dir.file("x").c_str()), UPDATE_ERR_NOT_INITIALIZED);
    char* name = nullptr;
    EXPECT_EQ(UpdateUtilsGetAppName("/bin/sh", &name), UPDATE_ERR_NOT_INITIALIZED);
    int parts[4] = {};
    EXPECT_EQ(UpdateGetFileVersion("/bin/sh", &parts[0], &parts[1], &parts[2], &parts[3]),
              UPDATE_ERR_NOT_INITIALIZED);
    // These work at any time.
    EXPECT_STREQ(UpdateGetVersion(), "2.1.1.12");
    EXPECT_EQ(UpdateStrError(557), 104);
    UpdateData data;
    EXPECT_EQ(UpdateDataInit(&data), UPDATE_OK);

    ASSERT_EQ(UpdateInit(), UPDATE_OK);
    EXPECT_TRUE(UpdateIsInited());
    EXPECT_TRUE(KX_is_inited());
    // While the library is already running, UpdateAppInit returns UPDATE_OK without changing that
    // state: the single UpdateUninit below is enough to stop it.
    EXPECT_EQ(UpdateAppInit(0, nullptr, nullptr, nullptr), UPDATE_OK);  // second start does nothing
    EXPECT_EQ(UpdateUninit(), UPDATE_OK);
    EXPECT_FALSE(UpdateIsInited());
    EXPECT_FALSE(KX_is_inited());
    ASSERT_EQ(UpdateInit(), UPDATE_OK);  // and it starts again
    EXPECT_EQ(UpdateUninit(), UPDATE_OK);
}

TEST_F(UpdateLifeCycleTest, Utilities) {
    ASSERT_EQ(UpdateInit(), UPDATE_OK);
    dir.write("tree/a/b/file", "x");
    std::filesystem::create_directories(dir.path() / "outside");
    dir.write("outside/keep", "kept");
    // The link inside tree points to a directory outside it. Removing tree must delete the link
    // itself without descending into outside.
    std::filesystem::create_directory_symlink(dir.path() / "outside", dir.path() / "tree/link");
    EXPECT_EQ(UpdateUtilsDirRemoveRecursive(dir.file("tree").c_str()), UPDATE_OK);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "tree"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "outside/keep"));  // links are not followed
    // Removing a path that does not exist counts as success, while an empty path is refused as
    // invalid.
    EXPECT_EQ(UpdateUtilsDirRemoveRecursive(dir.file("missing").c_str()), UPDATE_OK);
    EXPECT_EQ(UpdateUtilsDirRemoveRecursive(""), UPDATE_ERR_INVALID_ARGUMENT);

    char* name = nullptr;
    // A canonical path is used because the expected result is compared as exactly the same string.
    const std::string program = std::filesystem::canonical("/proc/self/exe").string();
    ASSERT_EQ(UpdateUtilsGetAppName(program.c_str(), &name), UPDATE_OK);
    EXPECT_EQ(std::string(name), program);
    EXPECT_EQ(UpdateUtilsTcharFree(&name), UPDATE_OK);
    EXPECT_EQ(UpdateUtilsGetAppName(dir.file("missing").c_str(), &name), UPDATE_ERR_INVALID_ARGUMENT);

    int parts[4] = {};
    // The version is read from a ProductVersion line, and its four dotted numbers go into the four
    // output ints in order: 7, 10, 0, 3.
    const std::string versioned = dir.write("zuset.dat", "ProductVersion = 7.10.0.3\n");
    ASSERT_EQ(UpdateGetFileVersion(versioned.c_str(), &parts[0], &parts[1], &parts[2], &parts[3]),
              UPDATE_OK);
    EXPECT_EQ(parts[0], 7);
    EXPECT_EQ(parts[1], 10);
    EXPECT_EQ(parts[2], 0);
    EXPECT_EQ(parts[3], 3);
    EXPECT_EQ(UpdateGetFileVersion(nullptr, &parts[0], &parts[1], &parts[2], &parts[3]),
              UPDATE_ERR_INVALID_ARGUMENT);

    // Memory from UpdateUtilsMalloc is released with UpdateUtilsFree, called while the library is
    // still running.
    void* block = UpdateUtilsMalloc(16);
    ASSERT_NE(block, nullptr);
    UpdateUtilsFree(block);
    EXPECT_EQ(UpdateUninit(), UPDATE_OK);
}

}  // namespace
