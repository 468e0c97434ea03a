// The pretest: when a tree needs one, and the copy of the installation it works on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/update_pretest.h"
#include "spawn_test_session.h"

namespace {

namespace fs = std::filesystem;
using skarpel::testing::read_file;

class UpdatePretestTest : public skarpel::testing::SpawnSessionTest {
protected:
    void SetUp() override {
        SpawnSessionTest::SetUp();
        pretest = dir.file("pretest");
        data.pretestInstallDir = pretest.data();
    }

    bool needs_pretest(const std::string& modules) {
        EXPECT_TRUE(tree.load_string(("<PRODUCT>" + modules + "</PRODUCT>").c_str()));
        return UpdateHelperCheckRunPretest(open_session(), &tree);
    }

    int run_pretest(const std::string& modules, uint8_t* skipped) {
        EXPECT_TRUE(tree.load_string(("<PRODUCT>" + modules + "</PRODUCT>").c_str()));
        return UpdateSessionRunPretest(open_session(), &tree, skipped);
    }

    std::string pretest;
    pugi::xml_document tree;
};

std::string module(const std::string& name, const char* dirty, bool pretest) {
    return "<MODULE NAME=\"" + name + "\" isDirtyModule=\"" + dirty + "\">" +
           (pretest ? "<PRETEST value=\"check.sh\"/>" : "") + "</MODULE>";
}

TEST_F(UpdatePretestTest, WhichTreesNeedAPretest) {
    const struct {
        const char* what;
        std::string modules;
        bool needed;
    } cases[] = {
        {"no module asks", module("A", "true", false) + module("B", "true", false), false},
        {"a dirty module asks", module("A", "true", false) + module("B", "true", true), true},
        {"only a clean module asks", module("A", "false", true), false},
        {"an empty PRETEST", "<MODULE NAME=\"A\" isDirtyModule=\"true\"><PRETEST value=\"\"/></MODULE>",
         false},
        {"a module without mark comes first",
         "<MODULE NAME=\"A\"/>" + module("B", "true", true), false},
        {"the selfupdate comes first", module("SELFUPDATE", "true", false) + module("B", "true", true),
         false},
        {"a clean selfupdate comes first",
         module("KXSELFUPDATE", "false", false) + module("B", "true", true), true},
    };
    for (const auto& c : cases) EXPECT_EQ(needs_pretest(c.modules), c.needed) << c.what;
}

TEST_F(UpdatePretestTest, SelfupdateInstalledAsAModuleDoesNotEndTheScan) {
    data.installSelfupdateAsModule = true;
    EXPECT_TRUE(needs_pretest(module("SELFUPDATE", "true", false) + module("B", "true", true)));
}

TEST_F(UpdatePretestTest, CopiesTheInstallationFlatWithLinksMadeRelative) {
    dir.write("install/a.txt", "alpha");
    dir.write("install/sub/deep.txt", "deep");
    fs::create_symlink("/opt/x/lib.so.1", install + "/lib.so");
    const std::string module_dir = dir.file("vdf");
    dir.write("vdf/defs.dat", "defs");
    std::string pair_name = "VDF";
    UpdateNameValuePair pairs[] = {{pair_name.data(), const_cast<char*>(module_dir.c_str())},
                                   {nullptr, nullptr}};
    data.moduleInstallPaths = pairs;

    uint8_t skipped = 1;
    ASSERT_EQ(run_pretest(module("A", "true", true), &skipped), UPDATE_OK);
    EXPECT_EQ(skipped, 0);
    EXPECT_EQ(read_file(pretest + "/a.txt"), "alpha");
    EXPECT_FALSE(fs::exists(pretest + "/sub"));
    EXPECT_EQ(fs::read_symlink(pretest + "/lib.so"), "lib.so.1");
    EXPECT_EQ(read_file(module_dir + "/kxupdate_pretest/defs.dat"), "defs");
}

TEST_F(UpdatePretestTest, OutcomesOfARun) {
    uint8_t skipped = 0;
    EXPECT_EQ(run_pretest(module("A", "true", false), &skipped), UPDATE_OK);
    EXPECT_EQ(skipped, 1) << "no module asks";
    EXPECT_FALSE(fs::exists(pretest));

    session->mirror = true;
    EXPECT_EQ(run_pretest(module("A", "true", true), &skipped), UPDATE_OK);
    EXPECT_EQ(skipped, 1) << "mirror mode";
    session->mirror = false;

    UpdateSessionUninit(&session);
    data.backupDir = nullptr;
    EXPECT_EQ(run_pretest(module("A", "true", true), &skipped), UPDATE_ERR_NO_BACKUP_DIR);
    EXPECT_EQ(skipped, 0);
    EXPECT_TRUE(logged(169));
}

TEST_F(UpdatePretestTest, CopyThatFailsIs577) {
    dir.write("install/a.txt", "alpha");
    dir.write("blocker", "a file where the copy's directory should be");
    std::string blocked = dir.file("blocker/pretest");
    data.pretestInstallDir = blocked.data();
    uint8_t skipped = 1;
    EXPECT_EQ(run_pretest(module("A", "true", true), &skipped), UPDATE_ERR_PRETEST_COPY);
    EXPECT_TRUE(logged(9));
}

TEST_F(UpdatePretestTest, ArgumentsAreChecked) {
    uint8_t skipped = 0;
    EXPECT_EQ(UpdateSessionRunPretest(nullptr, &tree, &skipped), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateSessionRunPretest(open_session(), nullptr, &skipped),
              UPDATE_ERR_INVALID_ARGUMENT);
}

}  // namespace
