// The merge of the definition files at the end of an install, through the engine core found in
// the install path of module "KXE2".
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/update.h"
#include "engine/update_definition_merge.h"
#include "engine/update_session.h"
#include "plugin_fixture.h"
#include "support/update_session_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace skarpel::testing;

class DefinitionMergeInstallTest : public UpdateSessionTest {
protected:
    void SetUp() override {
        if (!own_release_key()) GTEST_SKIP() << "the build embeds a product key";
        ASSERT_NO_FATAL_FAILURE(UpdateSessionTest::SetUp());
    }

    // Installs a tree with one clean module in a session that has to merge definition files.
    int install_with_merge() {
        EXPECT_TRUE(tree.load_string(R"(<PRODUCT><MODULE NAME="VDF" isDirtyModule="false">
            <SOURCE value="/vdf"/><DESTINATION value="%INSTALL_DIR%;ALL"/></MODULE></PRODUCT>)"));
        if (reopen_session() == nullptr) return -1;  // the failure is recorded already
        session->flags |= UPDATE_SESSION_MERGE_DEFINITIONS;
        return UpdateSessionInstallFiles(session, &tree);
    }

    bool logged(int message, const std::vector<std::string>& args = {}) const {
        for (const LoggedLine& line : log) {
            if (line.message == message && (args.empty() || line.args == args)) return true;
        }
        return false;
    }

    std::string engine = dir.file("engine");
    std::string definitions = dir.file("vdf");
    pugi::xml_document tree;
};

TEST_F(DefinitionMergeInstallTest, MergesWithTheModulesInstallPaths) {
    install_zucore(engine, Signing::release);
    UpdateNameValuePair paths[] = {{const_cast<char*>("KXE2"), engine.data()},
                                   {const_cast<char*>("VDF"), definitions.data()},
                                   {nullptr, nullptr}};
    data.moduleInstallPaths = paths;
    ASSERT_EQ(install_with_merge(), UPDATE_OK);
    EXPECT_TRUE(logged(172));
    EXPECT_FALSE(logged(173));
    EXPECT_EQ(plugin_trace(engine, "zucore"),
              "merge engine=" + engine + "/ definitions=" + definitions +
                  "/ settings=zuset.dat flags=8\nclose\n");
}

TEST_F(DefinitionMergeInstallTest, WithoutInstallPathsBothAreTheInstallDirectory) {
    install_zucore(install, Signing::release);
    ASSERT_EQ(install_with_merge(), UPDATE_OK);
    EXPECT_EQ(plugin_trace(install, "zucore"),
              "merge engine=" + install + "/ definitions=" + install +
                  "/ settings=zuset.dat flags=8\nclose\n");
}

// A failed merge is reported and does not fail the install; an unchecked core is not loaded.
TEST_F(DefinitionMergeInstallTest, FailuresAreLoggedAndTheInstallStands) {
    struct Case {
        const char* name;
        Signing signing;
        int failure;  // of command 1, 0 for none
        int expected;
    };
    const Case cases[] = {
        {"merge fails", Signing::release, 27, 27},
        {"unsigned core", Signing::none, 0, DOR_ADUATE_ERR_SIGNATURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(install);
        install_zucore(install, c.signing);
        if (c.failure != 0) plugin_fail(install, "zucore", 1, c.failure);
        log.clear();
        EXPECT_EQ(install_with_merge(), UPDATE_OK);
        EXPECT_TRUE(logged(173, {std::to_string(c.expected)}));
        EXPECT_EQ(plugin_loaded(install, "zucore"), c.signing == Signing::release);
    }
}

}  // namespace
