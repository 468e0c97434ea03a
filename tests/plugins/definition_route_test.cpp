// The definitions-update route of the definition module, with the test plug-in installed in the
// install directory: the files it names, and every way back to the regular rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/update.h"
#include "engine/update_definition_route.h"
#include "engine/update_mark.h"
#include "engine/update_session.h"
#include "plugin_fixture.h"
#include "support/update_session_fixture.h"
#include "transfer/definition_library.h"

namespace {

namespace fs = std::filesystem;
using namespace skarpel::testing;

// a.vdf and b.vdf carry DEFUPD and go to the plug-in, and c.vdf, the last child, is left to the
// regular rule.
constexpr char kVdfModule[] = R"(<MODULE NAME="VDF">
  <DEFUPDINIT><MODE value="incremental"/></DEFUPDINIT>
  <FILE><NAME value="vdf/a.vdf"/><DEFUPD/></FILE>
  <FILE><NAME value="vdf/b.vdf"/><DEFUPD/></FILE>
  <FILE><NAME value="vdf/c.vdf"/></FILE>
</MODULE>)";

// The fixture drives UpdateDefinitionRouteFiles on a session whose VDF install path is the
// definitions directory, with b.vdf already present there.
class DefinitionRouteTest : public UpdateSessionTest {
protected:
    void SetUp() override {
        if (!own_release_key()) GTEST_SKIP() << "the build embeds a product key";
        ASSERT_NO_FATAL_FAILURE(UpdateSessionTest::SetUp());
        // b.vdf is installed already: the plug-in names only a.vdf.
        write_file(fs::path(definitions) / "b.vdf", "old");
        ASSERT_TRUE(index.load_string(kVdfModule));
    }

    // The paths array is local, so the session sees it only while it is reopened, and the pointer
    // is cleared before the array goes out of scope. The result is true only when the plug-in
    // route was taken, with the names it gave in files.
    bool route() {
        UpdateNameValuePair paths[] = {{const_cast<char*>("VDF"), definitions.data()},
                                       {nullptr, nullptr}};
        data.moduleInstallPaths = paths;
        reopen_session();
        data.moduleInstallPaths = nullptr;
        return UpdateDefinitionRouteFiles(session, index.child("MODULE"), &files);
    }
    bool merge_flag() const { return (session->flags & UPDATE_SESSION_MERGE_DEFINITIONS) != 0; }
    // Matches a logged line by level, message and, if given, exact arguments, with 0 in the second
    // field.
    bool logged(int level, int message, const std::vector<std::string>& args = {}) const {
        return UpdateSessionTest::logged(LoggedLine{level, 0, message, args});
    }

    std::string definitions = dir.file("definitions");
    pugi::xml_document index;
    std::vector<std::string> files;
};

TEST_F(DefinitionRouteTest, PluginNamesTheFilesToUpdate) {
    install_defupd(install, Signing::release);
    ASSERT_TRUE(route());
    EXPECT_EQ(files, std::vector<std::string>{"a.vdf"});
    EXPECT_TRUE(merge_flag());
    // The last FILE, c.vdf, has no DEFUPD and is tagged for the regular update.
    EXPECT_STREQ(index.child("MODULE").last_child().attribute("useRegularUpdate").value(), "true");
    // The plug-in worked on the definitions directory, and was done with before the route returned.
    const std::string trace = plugin_trace(install, "defupd");
    // rfind at position 0 succeeds only if the trace starts with the create line, whose target is
    // the VDF install path.
    EXPECT_EQ(trace.rfind("create target=" + definitions + " init=MODE=incremental\n", 0), 0u)
        << trace;
    EXPECT_NE(trace.find("list 1\nrelease\ndestroy\n"), std::string::npos) << trace;
}

// Each failure leaves the module to the regular rule, says why, and asks for no merge.
TEST_F(DefinitionRouteTest, FailuresFallBackWithTheirReason) {
    struct Case {
        const char* name;
        Signing signing;  // none: no library at all when `library` is false
        bool library;
        fs::perms directory_mode;
        unsigned failing_command;
        int error;
        int level, message;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"no library", Signing::none, false, fs::perms(0755), 0, 0, UPDATE_LOG_INFO, 300, {}},
        {"unsigned library", Signing::none, true, fs::perms(0755), 0, 0, UPDATE_LOG_INFO, 303, {}},
        {"modified library", Signing::modified, true, fs::perms(0755), 0, 0, UPDATE_LOG_INFO, 303, {}},
        {"group-writable directory", Signing::release, true, fs::perms(0775), 0, 0, UPDATE_LOG_DEBUG,
         174, {"13"}},
        {"create fails", Signing::release, true, fs::perms(0755), 4097, 23, UPDATE_LOG_INFO, 305, {}},
        {"list fails", Signing::release, true, fs::perms(0755), 4099, 3, UPDATE_LOG_INFO, 175, {"3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(install);
        fs::create_directories(install);
        if (c.library) install_defupd(install, c.signing);
        if (c.failing_command != 0) plugin_fail(install, "defupd", c.failing_command, c.error);
        // The directory mode is set after the library and any fail file are written.
        fs::permissions(install, c.directory_mode);
        log.clear();
        EXPECT_FALSE(route());
        EXPECT_TRUE(files.empty());
        EXPECT_FALSE(merge_flag());
        EXPECT_TRUE(logged(c.level, c.message, c.args)) << ::testing::PrintToString(log);
        // Only a release-signed library in a 0755 directory loads. The "create fails" and "list
        // fails" cases load and then fail inside the plug-in.
        const bool may_run = c.signing == Signing::release && c.directory_mode == fs::perms(0755);
        EXPECT_EQ(plugin_loaded(install, "defupd"), may_run);
        // After a list failure the plug-in is still destroyed.
        if (c.failing_command == 4099) {
            EXPECT_NE(plugin_trace(install, "defupd").find("destroy\n"), std::string::npos);
        }
    }
}

// Module preparation keeps the plug-in's answer for dirty marking, or makes the module regular.
TEST_F(DefinitionRouteTest, ModulePreparationTakesTheRouteOrFallsBack) {
    for (const bool signed_library : {true, false}) {
        SCOPED_TRACE(signed_library);
        fs::remove_all(install);
        install_defupd(install, signed_library ? Signing::release : Signing::none);
        ASSERT_NE(reopen_session(), nullptr);
        // A fresh index tree is built, with PRODUCT wrapping a copy of the module, because
        // UpdateMarkPrivateDirtyFiles reads session->indexTree.
        session->indexTree = std::make_unique<pugi::xml_document>();
        session->indexTree->append_child("PRODUCT").append_copy(index.first_child());
        ASSERT_NE(UpdateModuleTableAdd(&session->modules, "VDF"), nullptr);
        ASSERT_EQ(UpdateMarkPrivateDirtyFiles(session), UPDATE_OK);
        int type = 0;
        ASSERT_EQ(UpdateHelperModuleTypeGet(&session->modules, "VDF", &type), UPDATE_OK);
        EXPECT_EQ(type, signed_library ? UPDATE_MODULE_TYPE_DEFINITIONS : UPDATE_MODULE_TYPE_REGULAR);
        // definitionUpdateFiles gains a VDF entry only when the plug-in route was taken.
        EXPECT_EQ(session->definitionUpdateFiles.count("VDF"), signed_library ? 1u : 0u);
        EXPECT_EQ(merge_flag(), signed_library);
    }
}

TEST_F(DefinitionRouteTest, NoUsableFileOrForcedUpdateSkipThePlugin) {
    install_defupd(install, Signing::release);
    // The module is cut down to one FILE without DEFUPD. The route then returns false, logs info
    // message 306, and asks for no merge.
    index.child("MODULE").remove_children();
    index.child("MODULE").append_child("FILE").append_child("NAME").append_attribute("value") = "x";
    EXPECT_FALSE(route());
    EXPECT_TRUE(logged(UPDATE_LOG_INFO, 306));
    EXPECT_FALSE(merge_flag());

    // The session is closed so that the next route() reopens it with forceUpdate set.
    close_session();
    ASSERT_TRUE(index.load_string(kVdfModule));
    data.forceUpdate = true;
    EXPECT_FALSE(route());
    // With forceUpdate the route returns false and never loads the plug-in, yet the merge flag is
    // set.
    EXPECT_TRUE(merge_flag());
    EXPECT_FALSE(plugin_loaded(install, "defupd"));
}

}  // namespace
