// The definitions-update plug-in and the engine core, loaded for real from signed copies of the
// test libraries: the records they read, the update list, the merge, and the libraries that must
// never be loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "engine/update_definition_merge.h"
#include "plugin_fixture.h"
#include "support/update_log_recorder.h"
#include "transfer/definition_files.h"
#include "transfer/definition_plugins.h"

namespace {

namespace fs = std::filesystem;
using namespace skarpel::testing;

// The VDF module's FILE elements: two the plug-in handles, one it does not.
constexpr char kVdfModule[] = R"(<MODULE><NAME value="VDF"/>
  <DEFUPDINIT><MODE value="incremental"/></DEFUPDINIT>
  <FILE><NAME value="vdf/a.vdf"/><DEFUPD><SIZE value="10"/><PART value="2"/></DEFUPD>
    <VdfVersion>7.1.2.3</VdfVersion><ReqMinEngine>8.0.0.1</ReqMinEngine>
    <ReqLinkVdf>7.1.0.0</ReqLinkVdf><VdfDate>20261215_102030</VdfDate></FILE>
  <FILE><NAME value="vdf/b.vdf"/><DEFUPD/></FILE>
  <FILE><NAME value="vdf/c.vdf"/></FILE>
</MODULE>)";

class DefinitionPluginsTest : public TempDirTest {
protected:
    // Every test here is skipped when own_release_key() is false. Otherwise the fixture builds the
    // plug-in's inputs from kVdfModule: one list entry per FILE element, the init attributes from
    // DEFUPDINIT, a libraries directory that each test fills, and a target directory.
    void SetUp() override {
        if (!own_release_key()) GTEST_SKIP() << "the build embeds a product key";
        ASSERT_TRUE(index.load_string(kVdfModule));
        const pugi::xml_node module = index.child("MODULE");
        for (pugi::xml_node file : module.children("FILE")) {
            // All three FILE elements are added, including c.vdf, which has no DEFUPD. A nonzero
            // result fails the setup.
            ASSERT_EQ(DorAduateListAdd(&files, file), 0);
        }
        // The trace later shows these init attributes passed to the plug-in as
        // "init=MODE=incremental".
        ASSERT_EQ(VdfAttributeListGet(module.child("DEFUPDINIT"), &init), 0);
        libraries = dir.path() / "libraries";
        target = dir.path() / "vdf";
        fs::create_directories(target);
        // b.vdf is in place already, so only a.vdf is to be updated.
        write_file(target / "b.vdf", "old definitions");
    }
    // The handle is destroyed only if a test left it set, because DorAduateDestroy on an empty
    // handle returns EINVAL.
    void TearDown() override {
        if (handle) DorAduateDestroy(&handle);
        DorAduateListDestroy(&files);
        VdfAttributeListDestroy(&init);
    }

    // The shared information buffer, the file list and the init attributes go in together. The
    // library is looked up in libraries, and target is where the plug-in works. A second call on a
    // set handle returns DOR_ADUATE_ERR_ALREADY_CREATED.
    int create() {
        return DorAduateCreate(&handle, information, files, init, libraries.c_str(), target.c_str(),
                               check());
    }
    // The check logs through record_log_line into log, which is how the second-key warning becomes
    // visible.
    DorAduateLibraryCheck check() {
        return UpdateHelperDefinitionLibraryCheck(UpdateLogSink(record_log_line, &log));
    }

    pugi::xml_document index;
    DorAduateFileNode* files = nullptr;
    VdfAttributeNode* init = nullptr;
    fs::path libraries, target;
    DorAduateHandle handle;
    // The buffer is zeroed, so the plug-in's description reads back as a C string.
    uint8_t information[DOR_ADUATE_INFORMATION_SIZE] = {};
    std::vector<LoggedLine> log;
};

TEST_F(DefinitionPluginsTest, PluginReadsTheRecordsAndNamesTheFilesToUpdate) {
    install_defupd(libraries, Signing::release);
    ASSERT_EQ(create(), 0);
    EXPECT_TRUE(plugin_loaded(libraries, "defupd"));
    EXPECT_STREQ(reinterpret_cast<const char*>(information), "defupd test plug-in");

    // The request is zero-initialised, filled by DorAduateListGet, and must go back through
    // DorAduateListRelease.
    DorAduateUpdateListRequest list{};
    ASSERT_EQ(DorAduateListGet(handle.get(), 1, &list), 0);
    EXPECT_TRUE(DorAduateListContains(list, "a.vdf"));
    EXPECT_FALSE(DorAduateListContains(list, "b.vdf"));
    // "a.vd" is not found, so a name matches only whole, never as a prefix of a listed name.
    EXPECT_FALSE(DorAduateListContains(list, "a.vd"));
    DorAduateInfoRequest info{};
    EXPECT_EQ(DorAduateInfoGet(handle.get(), "status", &info), 0);
    // An empty information key is refused with EINVAL, while "status" is accepted.
    EXPECT_EQ(DorAduateInfoGet(handle.get(), "", &info), EINVAL);
    EXPECT_EQ(DorAduateListRelease(handle.get(), &list), 0);
    EXPECT_EQ(DorAduateDestroy(&handle), 0);
    // A successful destroy also empties the handle.
    EXPECT_FALSE(handle);

    // The list is in reverse document order; c.vdf has no DEFUPD and is left to the regular route.
    EXPECT_EQ(plugin_trace(libraries, "defupd"),
              "create target=" + target.string() + " init=MODE=incremental\n"
              "file b.vdf version=0.0.0.0 engine=0.0.0.0 link=0.0.0.0 date=0-0-0_0:0:0 attrs=\n"
              "file a.vdf version=7.1.2.3 engine=8.0.0.1 link=7.1.0.0 date=2026-12-15_10:20:30 "
              "attrs=PART=2,SIZE=10\n"
              "list 1\ninfo status\nrelease\ndestroy\n");
    // find_child_by_attribute returns the first tagged FILE, so a.vdf and b.vdf carry no
    // useRegularUpdate="true", while c.vdf does.
    EXPECT_STREQ(index.child("MODULE").find_child_by_attribute("FILE", "useRegularUpdate", "true")
                     .child("NAME").attribute("value").value(),
                 "vdf/c.vdf");
}

// A library signed with the second key still loads, but the check logs exactly one line, at
// warning level, with message 110.
TEST_F(DefinitionPluginsTest, SecondKeyLoadsWithAWarning) {
    if (!own_second_key()) GTEST_SKIP() << "the build embeds a product's second key";
    install_defupd(libraries, Signing::second_key);
    ASSERT_EQ(create(), 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].message, 110);
    EXPECT_EQ(log[0].level, UPDATE_LOG_WARNING);
}

// Libraries whose code must never run: the constructor's marker stays absent and the plug-in
// state is gone, so the engine takes the file-by-file route.
TEST_F(DefinitionPluginsTest, UncheckedLibrariesAreNeverLoaded) {
    // Each case sets the signing, the modes applied to the library file and its directory, the
    // result expected from create, and the message id it maps to.
    struct Case {
        const char* name;
        Signing signing;
        mode_t directory_mode;
        mode_t file_mode;
        int expected;
        int message;
    };
    const Case cases[] = {
        {"unsigned", Signing::none, 0755, 0644, DOR_ADUATE_ERR_SIGNATURE, 303},
        {"modified after signing", Signing::modified, 0755, 0644, DOR_ADUATE_ERR_SIGNATURE, 303},
        {"group-writable directory", Signing::release, 0775, 0644, DOR_ADUATE_ERR_UNSAFE_LOCATION, 302},
        {"world-writable directory", Signing::release, 01777, 0644, DOR_ADUATE_ERR_UNSAFE_LOCATION, 302},
        {"world-writable library", Signing::release, 0755, 0666, DOR_ADUATE_ERR_UNSAFE_LOCATION, 302},
    };
    // Each case installs into its own directory, so the modes set by one case cannot reach the
    // next.
    int index_of_case = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        libraries = dir.path() / ("case" + std::to_string(index_of_case++));
        const std::string path = install_defupd(libraries, c.signing);
        // The modes are applied after install_defupd, so every case but "modified" starts from an
        // intact signed copy.
        fs::permissions(path, static_cast<fs::perms>(c.file_mode));
        fs::permissions(libraries, static_cast<fs::perms>(c.directory_mode));
        EXPECT_EQ(create(), c.expected);
        // On every rejection the handle stays empty.
        EXPECT_FALSE(handle);
        // A false plugin_loaded means the library's constructor marker was never written.
        EXPECT_FALSE(plugin_loaded(libraries, "defupd"));
        // Each rejection code maps to the message id shown in the table: 303 for signature, 302
        // for location.
        EXPECT_EQ(DorAduateErrorToMsgId(c.expected), c.message);
    }
}

// The link sits in the libraries directory, but its target lies in a 0777 directory. The rejection
// shows that the location check follows the link to its target.
TEST_F(DefinitionPluginsTest, SymbolicLinkIsJudgedByWhereItLeads) {
    const fs::path open_dir = dir.path() / "open";
    const std::string real = install_defupd(open_dir, Signing::release);
    fs::permissions(open_dir, static_cast<fs::perms>(0777));
    // Nothing is installed into libraries here, so the directory is created for the link.
    fs::create_directories(libraries);
    fs::create_symlink(real, libraries / "defupd.so");
    EXPECT_EQ(create(), DOR_ADUATE_ERR_UNSAFE_LOCATION);
    EXPECT_FALSE(plugin_loaded(open_dir, "defupd"));
}

TEST_F(DefinitionPluginsTest, MissingLibraryAndBadArguments) {
    // The libraries directory holds no library, so create reports DOR_ADUATE_ERR_NOT_FOUND, which
    // maps to 300.
    EXPECT_EQ(create(), DOR_ADUATE_ERR_NOT_FOUND);
    EXPECT_EQ(DorAduateErrorToMsgId(DOR_ADUATE_ERR_NOT_FOUND), 300);
    // The next three calls differ from create() in their empty library directory, null file list
    // or empty check, and each returns EINVAL.
    EXPECT_EQ(DorAduateCreate(&handle, nullptr, files, init, "", target.c_str(), check()), EINVAL);
    EXPECT_EQ(DorAduateCreate(&handle, nullptr, nullptr, init, libraries.c_str(), target.c_str(),
                              check()),
              EINVAL);
    EXPECT_EQ(DorAduateCreate(&handle, nullptr, files, init, libraries.c_str(), target.c_str(),
                              DorAduateLibraryCheck()),
              EINVAL);
    // The handle was never created, so destroy fails with EINVAL.
    EXPECT_EQ(DorAduateDestroy(&handle), EINVAL);
    EXPECT_EQ(DorAduateListGet(nullptr, 1, nullptr), EINVAL);
}

// The refused second create leaves the first instance loaded, so it still answers a list request.
TEST_F(DefinitionPluginsTest, SecondCreateOnTheSameHandleLeavesTheFirstAlone) {
    install_defupd(libraries, Signing::release);
    ASSERT_EQ(create(), 0);
    EXPECT_EQ(create(), DOR_ADUATE_ERR_ALREADY_CREATED);
    DorAduateUpdateListRequest list{};
    EXPECT_EQ(DorAduateListGet(handle.get(), 1, &list), 0);
    EXPECT_EQ(DorAduateListRelease(handle.get(), &list), 0);
}

TEST_F(DefinitionPluginsTest, FailedCommandsAreReturned) {
    install_defupd(libraries, Signing::release);
    // The error injected for the create command comes back unchanged from create(), and the handle
    // stays empty.
    plugin_fail(libraries, "defupd", DOR_ADUATE_CMD_CREATE, ENFILE);
    EXPECT_EQ(create(), ENFILE);
    EXPECT_FALSE(handle);
    EXPECT_EQ(DorAduateErrorToMsgId(ENFILE), 305);

    // Removing the fail file drops the create failure before the destroy failure is injected.
    fs::remove(libraries / "defupd.fail");
    plugin_fail(libraries, "defupd", DOR_ADUATE_CMD_DESTROY, EFBIG);
    ASSERT_EQ(create(), 0);
    // The plug-in reports a failed destroy; the library is unloaded all the same.
    EXPECT_EQ(DorAduateDestroy(&handle), EFBIG);
    EXPECT_FALSE(handle);
}

// The fixture calls DorAduateMerge directly. Both paths end in "/", and the trace shows them
// passed on unchanged.
class DefinitionMergeTest : public TempDirTest {
protected:
    void SetUp() override {
        if (!own_release_key()) GTEST_SKIP() << "the build embeds a product key";
        engine = (dir.path() / "engine").string() + "/";
        definitions = (dir.path() / "vdf").string() + "/";
    }
    // An empty UpdateLogSink is passed, so nothing the check logs is kept.
    int merge() {
        return DorAduateMerge(engine.c_str(), definitions.c_str(),
                              UpdateHelperDefinitionLibraryCheck(UpdateLogSink()));
    }
    std::string engine, definitions;
};

TEST_F(DefinitionMergeTest, MergesAndReleasesTheCore) {
    install_zucore(engine, Signing::release);
    EXPECT_EQ(merge(), 0);
    EXPECT_EQ(plugin_trace(engine, "zucore"),
              "merge engine=" + engine + " definitions=" + definitions +
                  " settings=zuset.dat flags=8\nclose\n");
}

// The first failing command decides the result, and the core's handle is released either way.
TEST_F(DefinitionMergeTest, FirstFailingCommandIsTheResult) {
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned, int>> failures;
        int expected;
    };
    // In "both fail" the result is 27, the merge error, not the release error 3.
    const Case cases[] = {
        {"merge fails", {{1, 27}}, 27},
        {"release fails", {{6, 3}}, 3},
        {"both fail", {{1, 27}, {6, 3}}, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(engine);
        install_zucore(engine, Signing::release);
        for (const auto& [command, error] : c.failures) plugin_fail(engine, "zucore", command, error);
        EXPECT_EQ(merge(), c.expected);
        // "close" shows up in the trace in every case, failing or not.
        EXPECT_NE(plugin_trace(engine, "zucore").find("close\n"), std::string::npos);
    }
}

TEST_F(DefinitionMergeTest, UncheckedCoreIsNeverLoaded) {
    install_zucore(engine, Signing::none);
    EXPECT_EQ(merge(), DOR_ADUATE_ERR_SIGNATURE);
    EXPECT_FALSE(plugin_loaded(engine, "zucore"));
    // An empty engine path is refused with EINVAL.
    EXPECT_EQ(DorAduateMerge("", definitions.c_str(),
                             UpdateHelperDefinitionLibraryCheck(UpdateLogSink())),
              EINVAL);
}

}  // namespace
