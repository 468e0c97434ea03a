// Dirty marking of the definition-file module through the definitions-update plug-in installed in
// the install directory, and the regular update where the plug-in cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/update.h"
#include "engine/update_check.h"
#include "engine/update_session.h"
#include "plugin_fixture.h"
#include "support/update_session_fixture.h"
#include "transfer/module_table.h"

namespace {

namespace fs = std::filesystem;
using namespace skarpel::testing;

// Present and missing definition files with DEFUPD children, and one without, which the regular
// update decides (it is missing, so it is dirty).
constexpr const char* kIndex = R"(<PRODUCT><MODULE NAME="VDF">
  <SOURCE value="/vdf"/><DESTINATION value="%INSTALL_DIR%;OS=ALL"/>
  <DEFUPDINIT><MODE value="full"/></DEFUPDINIT>
  <FILE><NAME value="vdf/present.vdf"/><OS value="ALL"/><DEFUPD><KIND value="x"/></DEFUPD></FILE>
  <FILE><NAME value="vdf/missing.vdf"/><OS value="ALL"/><DEFUPD><KIND value="x"/></DEFUPD></FILE>
  <FILE><NAME value="regular.dat"/><OS value="ALL"/></FILE>
</MODULE></PRODUCT>)";

class DefinitionMarkingTest : public UpdateSessionTest {
protected:
    void SetUp() override {
        if (!own_release_key()) GTEST_SKIP() << "the build embeds a product key";
        ASSERT_NO_FATAL_FAILURE(UpdateSessionTest::SetUp());
        dir.write("install/present.vdf", "definitions\n");
    }

    int mark() {
        reopen_session();
        auto tree = std::make_unique<pugi::xml_document>();
        EXPECT_TRUE(tree->load_string(kIndex));
        UpdateModuleTableAdd(&session->modules, "VDF");
        session->indexTree = std::move(tree);
        return UpdateCheckAfterLoad(session);
    }
    std::string dirty(const char* name) const {
        for (pugi::xml_node file : session->indexTree->document_element().child("MODULE").children("FILE")) {
            if (std::string(file.child("NAME").attribute("value").value()) == name) {
                return file.attribute("isDirty").value();
            }
        }
        return "absent";
    }
    int type() const {
        int value = 0;
        UpdateHelperModuleTypeGet(&session->modules, "VDF", &value);
        return value;
    }
};

TEST_F(DefinitionMarkingTest, PluginNamesTheDefinitionFilesToFetch) {
    install_defupd(install, Signing::release);
    ASSERT_EQ(mark(), UPDATE_OK);
    EXPECT_EQ(type(), 2);
    EXPECT_EQ(dirty("vdf/present.vdf"), "false");
    EXPECT_EQ(dirty("vdf/missing.vdf"), "true");
    EXPECT_EQ(dirty("regular.dat"), "true");
    EXPECT_TRUE(logged(176));
    EXPECT_NE(session->flags & UPDATE_SESSION_MERGE_DEFINITIONS, 0u);
    // The plug-in was asked once and released everything before marking went on.
    const std::string trace = plugin_trace(install, "defupd");
    EXPECT_NE(trace.find("init=MODE=full"), std::string::npos) << trace;
    EXPECT_NE(trace.find("release\ndestroy"), std::string::npos) << trace;
    EXPECT_TRUE(session->definitionUpdateFiles.empty());
}

TEST_F(DefinitionMarkingTest, RegularUpdateWhereThePluginCannotBeUsed) {
    const struct {
        const char* name;
        Signing signing;
        unsigned failing_command;
        int message;
    } cases[] = {
        {"unsigned plug-in", Signing::none, 0, 303},
        {"update list fails", Signing::release, 4099, 175},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(install);
        fs::create_directories(install);
        dir.write("install/present.vdf", "definitions\n");
        install_defupd(install, c.signing);
        if (c.failing_command != 0) plugin_fail(install, "defupd", c.failing_command, 5);
        log.clear();
        ASSERT_EQ(mark(), UPDATE_OK);
        EXPECT_EQ(type(), 1);
        if (c.signing == Signing::none) {
            EXPECT_FALSE(plugin_loaded(install, "defupd"));
        }
        EXPECT_TRUE(logged(c.message));
        EXPECT_TRUE(logged(182));
        // Every file is decided by its digest now: none has one, so all are dirty.
        EXPECT_EQ(dirty("vdf/present.vdf"), "true");
        EXPECT_EQ(dirty("vdf/missing.vdf"), "true");
        EXPECT_EQ(session->flags & UPDATE_SESSION_MERGE_DEFINITIONS, 0u);
    }
}

}  // namespace
