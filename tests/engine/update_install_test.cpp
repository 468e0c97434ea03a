// Installing the dirty modules of an index tree from the temporary directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/update.h"
#include "support/temp_dir.h"
#include "support/update_session_fixture.h"

namespace {

namespace fs = std::filesystem;
using skarpel::testing::read_file;

// Every test starts with a.txt and sub/b.txt staged under temp/mod, which is the module's SOURCE
// path.
class UpdateInstallTest : public skarpel::testing::UpdateSessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UpdateSessionTest::SetUp());
        dir.write("temp/mod/a.txt", "alpha\n");
        dir.write("temp/mod/sub/b.txt", "beta\n");
    }

    // The module text is wrapped in a PRODUCT root, parsed into the fixture's document and
    // installed through a newly opened session. A parse failure is reported but does not stop the
    // install call.
    int install_tree(const std::string& modules) {
        const std::string xml = "<PRODUCT>" + modules + "</PRODUCT>";
        EXPECT_TRUE(tree.load_string(xml.c_str()));
        return UpdateSessionInstallFiles(open_session(), &tree);
    }

    pugi::xml_document tree;
};

std::string module(const std::string& attributes, const std::string& destination,
                   const std::string& files) {
    return "<MODULE " + attributes + "><SOURCE value=\"/mod\"/><DESTINATION value=\"" +
           destination + "\"/>" + files + "</MODULE>";
}

// The test expects this element to install the file with mode 0644 and, when running as root, with
// group 0.
const std::string kFileA =
    "<FILE isDirty=\"true\"><NAME value=\"a.txt\"/><GROUP value=\"0\"/>"
    "<PROTECTION value=\"1604\"/></FILE>";
// This file is marked clean, so it must not be copied even inside a dirty module.
const std::string kCleanB = "<FILE isDirty=\"false\"><NAME value=\"sub/b.txt\"/></FILE>";

TEST_F(UpdateInstallTest, InstallsDirtyFilesWithGroupAndPermissions) {
    ASSERT_EQ(install_tree(module("NAME=\"mod\" isDirtyModule=\"true\"",
                                  "%INSTALL_DIR%/bin;ALL", kFileA + kCleanB)),
              UPDATE_OK);
    EXPECT_EQ(read_file(install + "/bin/a.txt"), "alpha\n");
    EXPECT_FALSE(fs::exists(install + "/bin/b.txt"));
    struct stat info {};
    ASSERT_EQ(::stat((install + "/bin/a.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // Changing a file's group to root's needs privilege, so the group is only checked when the
    // test runs as root.
    if (::geteuid() == 0) {
        EXPECT_EQ(info.st_gid, 0u);
    }
}

TEST_F(UpdateInstallTest, NameInstallsUnderItsLastComponent) {
    const std::string file_b = "<FILE isDirty=\"true\"><NAME value=\"sub/b.txt\"/></FILE>";
    ASSERT_EQ(install_tree(module("NAME=\"mod\" isDirtyModule=\"true\"", "%INSTALL_DIR%;ALL",
                                  file_b)),
              UPDATE_OK);
    EXPECT_EQ(read_file(install + "/b.txt"), "beta\n");
}

// A module marked clean copies none of its files, even those marked dirty.
TEST_F(UpdateInstallTest, CleanModulesCopyNothing) {
    ASSERT_EQ(install_tree(module("NAME=\"mod\" isDirtyModule=\"false\"", "%INSTALL_DIR%;ALL",
                                  kFileA)),
              UPDATE_OK);
    EXPECT_FALSE(fs::exists(install + "/a.txt"));
}

// A module without the isDirtyModule attribute makes the whole install roll back with
// UPDATE_ERR_ROLLED_BACK, and messages 134 and 122 are logged.
TEST_F(UpdateInstallTest, ModuleWithoutMarkIsRolledBack) {
    EXPECT_EQ(install_tree(module("NAME=\"mod\"", "%INSTALL_DIR%;ALL", kFileA)),
              UPDATE_ERR_ROLLED_BACK);
    EXPECT_TRUE(logged(134));
    EXPECT_TRUE(logged(122));
}

// A file-level destination with an unknown macro logs message 178, and the file goes to the
// module's own destination instead.
TEST_F(UpdateInstallTest, UnknownMacroInAFileDestinationUsesTheModuleDirectory) {
    const std::string file = "<FILE isDirty=\"true\"><NAME value=\"a.txt\"/>"
                             "<DESTINATION value=\"%NOWHERE%/x;ALL\"/></FILE>";
    ASSERT_EQ(install_tree(module("NAME=\"mod\" isDirtyModule=\"true\"", "%INSTALL_DIR%;ALL",
                                  file)),
              UPDATE_OK);
    EXPECT_TRUE(logged(178));
    EXPECT_EQ(read_file(install + "/a.txt"), "alpha\n");
}

// With selfupdate not skipped and installSelfupdateAsModule set, the SELFUPDATE module installs
// into its declared destination like any other module.
TEST_F(UpdateInstallTest, SelfupdateModuleInstallsLikeAnyModuleWhenAsked) {
    data.skipSelfupdate = false;
    data.installSelfupdateAsModule = true;
    ASSERT_EQ(install_tree(module("NAME=\"SELFUPDATE\" isDirtyModule=\"true\"",
                                  "%INSTALL_DIR%/updater;ALL", kFileA)),
              UPDATE_OK);
    EXPECT_EQ(read_file(install + "/updater/a.txt"), "alpha\n");
}

TEST_F(UpdateInstallTest, ServerGivenPathsNeverLeaveTheInstallDirectory) {
    const std::string outside = dir.file("outside");
    fs::create_directories(outside);
    // The link inside the install directory points outside it, so the last case can only escape by
    // following it.
    fs::create_directory_symlink(outside, install + "/linked");
    const struct {
        const char* name;
        std::string module;
    } cases[] = {
        {"absolute destination", module("NAME=\"m\" isDirtyModule=\"true\"", "/etc;ALL", kFileA)},
        {"destination through the temporary directory",
         module("NAME=\"m\" isDirtyModule=\"true\"", "%TEMP_DIR%;ALL", kFileA)},
        {"destination climbing out",
         module("NAME=\"m\" isDirtyModule=\"true\"", "%INSTALL_DIR%/../outside;ALL", kFileA)},
        {"name climbing out of the temporary directory",
         module("NAME=\"m\" isDirtyModule=\"true\"", "%INSTALL_DIR%;ALL",
                "<FILE isDirty=\"true\"><NAME value=\"../../etc/passwd\"/></FILE>")},
        {"planted link in the staging directory",
         module("NAME=\"m\" isDirtyModule=\"true\"", "%INSTALL_DIR%/linked;ALL", kFileA)},
    };
    // Every case must fail with message 5 logged, and the log is cleared first so that each case
    // proves this on its own.
    for (const auto& c : cases) {
        log.clear();
        EXPECT_NE(install_tree(c.module), UPDATE_OK) << c.name;
        EXPECT_TRUE(logged(5)) << c.name;
    }
    // None of the cases may have written through the link or the climbing destination into
    // outside, nor copied a.txt to the top of the temporary directory.
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(temp + "/a.txt"));
}

// Neither the text protection nor the named group makes the install fail. Only the resulting mode
// is asserted here; the group is not checked.
TEST_F(UpdateInstallTest, ProtectionThatIsNotANumberIsIgnored) {
    const std::string file = "<FILE isDirty=\"true\"><NAME value=\"a.txt\"/>"
                             "<PROTECTION value=\"not a number\"/><GROUP value=\"wheel\"/></FILE>";
    ASSERT_EQ(install_tree(module("NAME=\"mod\" isDirtyModule=\"true\"", "%INSTALL_DIR%;ALL",
                                  file)),
              UPDATE_OK);
    struct stat info {};
    ASSERT_EQ(::stat((install + "/a.txt").c_str(), &info), 0);
    // The copy keeps the permissions it was made with.
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

}  // namespace
