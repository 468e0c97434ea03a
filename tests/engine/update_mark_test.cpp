// Dirty marking of index trees against real installed and mirrored files.
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/update.h"
#include "engine/update_check.h"
#include "engine/update_session.h"
#include "mkrepo/mkrepo.h"
#include "support/digest_text.h"
#include "support/temp_dir.h"
#include "support/update_session_fixture.h"
#include "transfer/module_table.h"

namespace {

namespace fs = std::filesystem;
using skarpel::testing::checksum;
using skarpel::testing::LoggedLine;

// A FILE element for every OS; `extra` adds children (digests, VERSION, COPYONCE, ...).
std::string file(const std::string& name, const std::string& extra = "") {
    // OS ALL lets the file match whatever platform the test runs on; the name goes into the
    // attribute as given, so callers pass plain paths.
    return "<FILE><NAME value=\"" + name + "\"/><OS value=\"ALL\"/>" + extra + "</FILE>";
}

// SOURCE is the module name behind a slash and `extra` sits before the files. The default
// destination is the install directory for every OS; tests pass other destinations to exercise the
// path and OS checks.
std::string module(const std::string& name, const std::string& files,
                   const std::string& destination = "%INSTALL_DIR%;OS=ALL",
                   const std::string& extra = "") {
    return "<MODULE NAME=\"" + name + "\"><SOURCE value=\"/" + name + "\"/><DESTINATION value=\"" +
           destination + "\"/>" + extra + files + "</MODULE>";
}

// A program file whose build-information block carries `version`.
std::string versioned(const std::string& version) {
    return "\x7f" "ELF program\n<FIB_SHARED_LIBRARY>\nNAME=lib\nVERSION=" + version +
           "\n</FIB_SHARED_LIBRARY>\n";
}

// Fixture whose tests build an index tree from text, run the marking step on it and read back the
// isDirty and isDirtyModule attributes it leaves. A test sets moduleNames and depends before
// mark(), which copies them into each fresh session; data, dir and log come from the base fixture.
class UpdateMarkTest : public skarpel::testing::UpdateSessionTest {
protected:
    // Opens a session on the settings, gives it the tree and the module table (policy 0 unless
    // `policies` says otherwise), then runs what follows the load of an index tree.
    int mark(const std::string& modules, const std::map<std::string, int>& policies = {}) {
        // Every call starts from a new session, so a test may call mark() repeatedly, and the
        // previous call's tree and module table are not reused.
        open_session_with_modules();
        auto tree = std::make_unique<pugi::xml_document>();
        // EXPECT rather than ASSERT: if the text fails to parse, the tree is empty, no module is
        // registered, and the marking still runs.
        EXPECT_TRUE(tree->load_string(("<PRODUCT>" + modules + "</PRODUCT>").c_str()));
        // Each MODULE gets a module table entry under its NAME attribute, so a module without NAME
        // is entered under the empty name. Names missing from `policies` get
        // UPDATE_MODULE_POLICY_NO_VERSION.
        for (pugi::xml_node element : tree->document_element().children("MODULE")) {
            const std::string name = element.attribute("NAME").value();
            const auto policy = policies.find(name);
            UpdateModuleTableAdd(&session->modules, name)->policy =
                policy != policies.end() ? policy->second : UPDATE_MODULE_POLICY_NO_VERSION;
        }
        // The session takes ownership, and the accessors below read the marks back through
        // session->indexTree, so they are usable only after mark().
        session->indexTree = std::move(tree);
        return UpdateCheckAfterLoad(session);
    }
    // A fresh session that knows `moduleNames` and `depends`.
    void open_session_with_modules() {
        ASSERT_NE(reopen_session(), nullptr);
        session->moduleNames = moduleNames;
        // Each pair is (dependency, dependent): once the first module is dirty, it pulls the
        // second one in.
        for (const auto& [dependency, dependent] : depends) {
            UpdcomStringMapAddElement(&session->dependMap, KX_string::from(dependency),
                                      KX_string::from(dependent), UPDCOM_STRMAP_ADD_OR_UPDATE, 1);
        }
    }

    pugi::xml_node root() const { return session->indexTree->document_element(); }
    // Matches a direct child of the root by exact NAME, so a module written Core in the tree is
    // looked up as Core.
    pugi::xml_node module_node(const std::string& name) const {
        return root().find_child_by_attribute("MODULE", "NAME", name.c_str());
    }
    // Searches FILE elements at any depth and returns the first one whose NAME value matches, or
    // an empty node. When several modules hold the same file name, only the first is found, which
    // is why some tests go through module_node instead.
    pugi::xml_node file_node(const std::string& name) const {
        for (const pugi::xpath_node& found : root().select_nodes("//FILE")) {
            const pugi::xml_node element = found.node();
            if (std::string(element.child("NAME").attribute("value").value()) == name) return element;
        }
        return {};
    }
    // An absent file or attribute reads as the empty string; tests that must tell "unmarked" from
    // "false" check the attribute itself.
    std::string dirty(const std::string& name) const {
        return file_node(name).attribute("isDirty").value();
    }
    std::string module_dirty(const std::string& name) const {
        return module_node(name).attribute("isDirtyModule").value();
    }
    // Returns the value attribute of the named child of a file, or the empty string when that
    // child is missing.
    std::string value(const std::string& file, const char* child) const {
        return file_node(file).child(child).attribute("value").value();
    }

    // Names the session is asked to update; most tests leave it empty.
    std::vector<std::string> moduleNames;
    std::vector<std::pair<std::string, std::string>> depends;
};

// The installed lib.so carries 1.2.0.0. Under the no-version policy, a newer index version marks
// it dirty and lists both versions. An older one leaves it clean with a warning and nothing
// listed. An equal one leaves the choice to the digest, which lists the bare name. Under the
// update policy, both the older and the newer version mark it dirty.
TEST_F(UpdateMarkTest, VersionRuleDecidesBeforeTheDigest) {
    // The index's digest never matches, so where the rule decides nothing the digest makes the file
    // dirty.
    const struct {
        int policy;
        const char* index_version;
        const char* expected;
        int message;
        int level;
        const char* listed;
    } cases[] = {
        {UPDATE_MODULE_POLICY_NO_VERSION, "1.3.0.0", "true", 115, UPDATE_LOG_INFO,
         "lib.so 1.2.0.0 -> 1.3.0.0"},
        {UPDATE_MODULE_POLICY_NO_VERSION, "1.1.0.0", "false", 114, UPDATE_LOG_WARNING, nullptr},
        {UPDATE_MODULE_POLICY_NO_VERSION, "1.2.0.0", "true", 117, UPDATE_LOG_INFO, "lib.so"},
        {UPDATE_MODULE_POLICY_UPDATE, "1.1.0.0", "true", 183, UPDATE_LOG_INFO,
         "lib.so 1.2.0.0 -> 1.1.0.0"},
        {UPDATE_MODULE_POLICY_UPDATE, "1.3.0.0", "true", 181, UPDATE_LOG_INFO,
         "lib.so 1.2.0.0 -> 1.3.0.0"},
    };
    // Written once and kept across the cases; each case gets a new session but the same installed
    // file.
    dir.write("install/lib.so", versioned("1.2.0.0"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.policy) + " " + c.index_version);
        // Cleared so that first_line finds this case's message and not one left by an earlier
        // case.
        log.clear();
        const std::string files =
            file("bin/lib.so", checksum("FILE", "other") + "<VERSION value=\"" +
                                   c.index_version + "\"/>");
        ASSERT_EQ(mark(module("CORE", files), {{"CORE", c.policy}}), UPDATE_OK);
        EXPECT_EQ(dirty("bin/lib.so"), c.expected);
        ASSERT_NE(first_line(c.message), nullptr);
        EXPECT_EQ(first_line(c.message)->level, c.level);
        const std::vector<std::string> listed =
            c.listed != nullptr ? std::vector<std::string>{c.listed} : std::vector<std::string>{};
        EXPECT_EQ(session->updatedFiles, listed);
        // upToDate is true exactly in the case that lists nothing: the older version under the
        // no-version policy.
        EXPECT_EQ(session->upToDate, c.listed == nullptr);
    }
}

TEST_F(UpdateMarkTest, NewerMirroredFileStopsTheMirrorWithVersionCheck) {
    data.installMode = false;
    data.versionCheck = true;
    dir.write("install/CORE/lib.so", versioned("2.0.0.0"));
    EXPECT_EQ(mark(module("CORE", file("lib.so", "<VERSION value=\"1.0.0.0\"/>"))),
              UPDATE_ERR_OLDER_VERSION);
    EXPECT_NE(first_line(119), nullptr);
}

// present.txt matches its digest and stays clean; missing.txt has no installed copy and is dirty.
// A COPYONCE file is left alone once installed, even when its content differs, and is marked only
// when missing. odd.txt's CRC32 digest entry marks it dirty and logs 111 with the integrity code.
// solaris.bin names another OS, so it stays clean and 116 names it.
TEST_F(UpdateMarkTest, InstalledFileDecisions) {
    dir.write("install/present.txt", "installed\n");
    dir.write("install/once.txt", "changed by the user\n");
    dir.write("install/odd.txt", "installed\n");
    const std::string modules = module(
        "CORE",
        file("present.txt", checksum("FILE", "installed\n")) +
            file("missing.txt", checksum("FILE", "new\n")) +
            file("once.txt", checksum("FILE", "shipped\n") + "<COPYONCE value=\"true\"/>") +
            file("once-missing.txt", checksum("FILE", "shipped\n") + "<COPYONCE value=\"true\"/>") +
            file("odd.txt", "<CHECKSUM type=\"FILE\" algorithm=\"CRC32\" value=\"00\"/>") +
            "<FILE><NAME value=\"solaris.bin\"/><OS value=\"SOLARIS_9_I386\"/></FILE>");
    ASSERT_EQ(mark(modules), UPDATE_OK);
    const std::map<std::string, std::string> expected = {
        {"present.txt", "false"}, {"missing.txt", "true"}, {"once.txt", "false"},
        {"once-missing.txt", "true"}, {"odd.txt", "true"}, {"solaris.bin", "false"}};
    for (const auto& [name, state] : expected) EXPECT_EQ(dirty(name), state) << name;
    // One dirty file is enough to mark the module.
    EXPECT_EQ(module_dirty("CORE"), "true");
    ASSERT_NE(first_line(111), nullptr);
    EXPECT_EQ(first_line(111)->code, UPDATE_ERR_INTEGRITY);
    ASSERT_NE(first_line(116), nullptr);
    EXPECT_EQ(first_line(116)->args, std::vector<std::string>{"solaris.bin"});
    // Only dirty files are listed, in tree order.
    EXPECT_EQ(session->updatedFiles,
              (std::vector<std::string>{"missing.txt", "once-missing.txt", "odd.txt"}));
}

// Every module carries the same missing file, so only the module-level checks decide. Each of
// these leaves its module and its file marked false: a destination without an OS filter, an OS
// this platform is not, an undefined variable, and the selfupdate module under the fixture's
// settings. PLAIN is marked.
TEST_F(UpdateMarkTest, ModulesThatAreSkipped) {
    const std::string missing = file("a.txt", checksum("FILE", "a\n"));
    const std::string modules =
        module("PLAIN", missing) + module("NOFILTER", missing, "%INSTALL_DIR%") +
        module("UNKNOWNOS", missing, "%INSTALL_DIR%;OS=PALMOS") +
        module("UNDEFINED", missing, "%NOWHERE%/x;OS=ALL") + module("SKIPPED", missing) +
        module("SELFUPDATE", missing);
    ASSERT_EQ(mark(modules, {{"SKIPPED", UPDATE_MODULE_POLICY_SKIP}}), UPDATE_OK);
    EXPECT_EQ(module_dirty("PLAIN"), "true");
    for (const char* name : {"NOFILTER", "UNKNOWNOS", "UNDEFINED", "SELFUPDATE"}) {
        EXPECT_EQ(module_dirty(name), "false") << name;
        // Read through the module because every module holds a file named a.txt, and file_node
        // would find only PLAIN's.
        EXPECT_EQ(module_node(name).child("FILE").attribute("isDirty").value(),
                  std::string("false"))
            << name;
    }
    // A module of policy 2 keeps the tree as it was.
    EXPECT_FALSE(module_node("SKIPPED").attribute("isDirtyModule"));
    EXPECT_FALSE(module_node("SKIPPED").child("FILE").attribute("isDirty"));
    // 178 carries the destination text that could not be resolved.
    ASSERT_NE(first_line(178), nullptr);
    EXPECT_EQ(first_line(178)->args, std::vector<std::string>{"%NOWHERE%/x;OS=ALL"});
}

TEST_F(UpdateMarkTest, ModuleListAndDependencies) {
    // The list names CORE and MISSING, while the tree's module is written Core.
    moduleNames = {"CORE", "MISSING"};
    // EXTRA and SELFUPDATE depend on CORE; a dirty CORE pulls EXTRA in without touching its files,
    // but never the selfupdate module that the settings skip.
    depends = {{"CORE", "EXTRA"}, {"CORE", "SELFUPDATE"}};
    const std::string missing = file("a.txt", checksum("FILE", "a\n"));
    const std::string modules = module("Core", missing) +
                                module("EXTRA", file("e.txt", checksum("FILE", "e\n"))) +
                                module("OTHER", file("o.txt")) + module("SELFUPDATE", file("s.txt"));
    // Core is dirty because a.txt is missing. EXTRA is marked only through the dependency, while
    // its own missing e.txt stays false. OTHER is outside the list.
    ASSERT_EQ(mark(modules), UPDATE_OK);
    EXPECT_EQ(module_dirty("Core"), "true");
    EXPECT_EQ(module_dirty("EXTRA"), "true");
    EXPECT_EQ(dirty("e.txt"), "false");
    EXPECT_EQ(module_dirty("OTHER"), "false");
    EXPECT_EQ(dirty("o.txt"), "false");
    EXPECT_EQ(module_dirty("SELFUPDATE"), "false");
    // Only the name that no module carries is reported; "Core" is CORE.
    std::vector<std::string> unknown;
    // Every 170 line is collected, so a report naming CORE would show up as well.
    for (const LoggedLine& logged_line : log) {
        if (logged_line.message == 170) unknown.push_back(logged_line.args.at(0));
    }
    EXPECT_EQ(unknown, std::vector<std::string>{"MISSING"});

    // mark() opens a new session, so this list replaces the first. A list that no module matches
    // fails with UPDATE_ERR_NO_MODULE_TO_UPDATE and logs 171.
    moduleNames = {"NOWHERE"};
    EXPECT_EQ(mark(modules), UPDATE_ERR_NO_MODULE_TO_UPDATE);
    EXPECT_NE(first_line(171), nullptr);
}

TEST_F(UpdateMarkTest, SelfupdateModule) {
    // None of the three files is installed and none carries a digest, so every file that gets
    // checked is dirty.
    const std::string modules = module("FIRST", file("first.txt")) +
                                module("SELFUPDATE", file("updater.bin")) +
                                module("LAST", file("last.txt"));
    // In install mode, skipping leaves SELFUPDATE false. Not skipping marks it; unless it installs
    // as a plain module, it also sets selfupdatePending and stops the list at updater.bin. In
    // mirror mode the skip flag does not keep SELFUPDATE out.
    const struct {
        bool install_mode;
        bool skip;
        bool as_module;
        const char* dirty;
        bool pending;
        std::vector<std::string> listed;
    } cases[] = {
        {true, true, false, "false", false, {"first.txt", "last.txt"}},
        // Files decided after the selfupdate module are left to the new program's report.
        {true, false, false, "true", true, {"first.txt", "updater.bin"}},
        {true, false, true, "true", false, {"first.txt", "updater.bin", "last.txt"}},
        {false, true, false, "true", false, {"first.txt", "updater.bin", "last.txt"}},
    };
    // data is a fixture member kept across cases, so each case sets all three flags.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.install_mode) + std::to_string(c.skip) +
                     std::to_string(c.as_module));
        data.installMode = c.install_mode;
        data.skipSelfupdate = c.skip;
        data.installSelfupdateAsModule = c.as_module;
        ASSERT_EQ(mark(modules), UPDATE_OK);
        EXPECT_EQ(module_dirty("SELFUPDATE"), c.dirty);
        EXPECT_EQ(session->selfupdatePending, c.pending);
        EXPECT_EQ(session->updatedFiles, c.listed);
    }
}

TEST_F(UpdateMarkTest, GroupAndProtectionOfDirtyFilesComeFromTheInstalledFile) {
    // Each installed copy differs from the index digest of "new", so every installed file becomes
    // dirty.
    for (const char* name : {"plain.txt", "named.txt", "given.txt"}) {
        dir.write(std::string("install/") + name, "old\n");
        // chmod makes the mode exactly 0640, whatever umask the write ran under.
        ASSERT_EQ(::chmod((install + "/" + name).c_str(), 0640), 0);
    }
    struct stat info {};
    ASSERT_EQ(::stat((install + "/plain.txt").c_str(), &info), 0);
    // The installed file's group, looked up by number so that named.txt can give the same group by
    // name.
    const struct group* own = ::getgrgid(info.st_gid);
    ASSERT_NE(own, nullptr);
    const std::string gid = std::to_string(info.st_gid);
    const std::string files =
        file("plain.txt", checksum("FILE", "new\n")) +
        file("named.txt", checksum("FILE", "new\n") + "<GROUP value=\"" + own->gr_name + "\"/>") +
        file("given.txt",
             checksum("FILE", "new\n") + "<GROUP value=\"0\"/><PROTECTION value=\"1604\"/>") +
        file("absent.txt", checksum("FILE", "new\n"));
    ASSERT_EQ(mark(module("CORE", files)), UPDATE_OK);
    // A dirty file without GROUP gets the installed file's numeric group. A file that names its
    // group gets that number in place of the name.
    EXPECT_EQ(value("plain.txt", "GROUP"), gid);
    // 1600 is the digits of mode 0640 read as hex and written in decimal; the 1604 given below is
    // 0x644 read the same way.
    EXPECT_EQ(value("plain.txt", "PROTECTION"), "1600");  // 0x640
    EXPECT_EQ(value("named.txt", "GROUP"), gid);
    EXPECT_EQ(value("named.txt", "PROTECTION"), "1600");
    // The GROUP 0 and PROTECTION 1604 given by the index are kept over the installed file's.
    EXPECT_EQ(value("given.txt", "GROUP"), "0");
    EXPECT_EQ(value("given.txt", "PROTECTION"), "1604");
    // With no installed file there is nothing to copy from, so neither child is added.
    EXPECT_FALSE(file_node("absent.txt").child("GROUP"));
    EXPECT_FALSE(file_node("absent.txt").child("PROTECTION"));
}

TEST_F(UpdateMarkTest, ServerPathsThatLeaveTheWorkingDirectoriesAreRefused) {
    // outside.txt sits in the temporary directory, outside install, and must read the same at the
    // end.
    const std::string outside = dir.write("outside.txt", "secret\n");
    // Every case logs message 5 with the refused text and leaves M unmarked. Names with .. (even
    // sub/.., which stays inside the install directory), an absolute destination, one through
    // %TEMP_DIR% and a file-level destination that climbs out all fail with
    // UPDATE_ERR_MODULE_UNNAMED_ELEMENT. A climbing name in mirror mode fails the same way. A
    // module reached only by dependency fails with UPDATE_ERR_DEPEND_MODULE.
    const struct {
        const char* name;
        bool install_mode;
        std::string modules;
        const char* value;
        int result;
    } cases[] = {
        {"name climbing out", true, module("M", file("../../../outside.txt")),
         "../../../outside.txt", UPDATE_ERR_MODULE_UNNAMED_ELEMENT},
        {"name ending in ..", true, module("M", file("sub/..")), "sub/..",
         UPDATE_ERR_MODULE_UNNAMED_ELEMENT},
        {"absolute destination", true, module("M", file("a.txt"), "/etc;ALL"), "/etc;ALL",
         UPDATE_ERR_MODULE_UNNAMED_ELEMENT},
        {"destination through the temporary directory", true,
         module("M", file("a.txt"), "%TEMP_DIR%;ALL"), "%TEMP_DIR%;ALL",
         UPDATE_ERR_MODULE_UNNAMED_ELEMENT},
        {"file destination climbing out", true,
         module("M", file("a.txt", "<DESTINATION value=\"%INSTALL_DIR%/..;ALL\"/>")),
         "%INSTALL_DIR%/..;ALL", UPDATE_ERR_MODULE_UNNAMED_ELEMENT},
        {"mirrored name climbing out", false, module("M", file("../../outside.txt")),
         "../../outside.txt", UPDATE_ERR_MODULE_UNNAMED_ELEMENT},
        // M is not for this OS, but CORE pulls it in.
        {"module pulled in through a dependency", true,
         module("CORE", file("a.txt")) + module("M", file("a.txt"), "/etc;OS=PALMOS"),
         "/etc;OS=PALMOS", UPDATE_ERR_DEPEND_MODULE},
    };
    // Set once for all cases; mark() copies it into each new session, and only the last case has a
    // CORE module for it to act on.
    depends = {{"CORE", "M"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        data.installMode = c.install_mode;
        EXPECT_EQ(mark(c.modules), c.result);
        ASSERT_NE(first_line(5), nullptr);
        EXPECT_EQ(first_line(5)->args.at(0), c.value);
        // NE rather than EQ false, because M may be left with no mark at all.
        EXPECT_NE(module_dirty("M"), "true");
    }
    EXPECT_EQ(skarpel::testing::read_file(outside), "secret\n");
}

TEST_F(UpdateMarkTest, PreparationGivesTheDefaultAndTheDefinitionModuleFallsBack) {
    // With dirty marking off and a false default, every file and its DELTA read false, and CORE
    // gets no isDirtyModule attribute. The VDF module still ends up with type 1 and message 182.
    data.markDirtyFiles = false;
    data.isDirtyDefault = false;
    const std::string delta = "<DELTA><NAME value=\"x.delta\"/></DELTA>";
    ASSERT_EQ(mark(module("CORE", file("a.txt", delta)) + module("VDF", file("defs.vdf"))),
              UPDATE_OK);
    EXPECT_EQ(dirty("a.txt"), "false");
    EXPECT_EQ(file_node("a.txt").child("DELTA").attribute("isDirty").value(), std::string("false"));
    EXPECT_EQ(dirty("defs.vdf"), "false");
    EXPECT_FALSE(module_node("CORE").attribute("isDirtyModule"));
    int type = 0;
    ASSERT_EQ(UpdateHelperModuleTypeGet(&session->modules, "VDF", &type), UPDATE_OK);
    EXPECT_EQ(type, 1);
    EXPECT_NE(first_line(182), nullptr);
}

// Each tree lacks one required piece, and each gives its own result: a FILE without OS fails the
// file, a MODULE without DESTINATION fails the module, and a MODULE without NAME fails the tree.
TEST_F(UpdateMarkTest, MalformedTrees) {
    const struct {
        const char* name;
        std::string modules;
        int result;
    } cases[] = {
        {"file without OS", module("M", "<FILE><NAME value=\"a\"/></FILE>"), UPDATE_ERR_MARK_FILE},
        {"module without DESTINATION",
         "<MODULE NAME=\"M\"><SOURCE value=\"/m\"/>" + file("a") + "</MODULE>",
         UPDATE_ERR_MODULE_UNNAMED_ELEMENT},
        {"module without NAME", "<MODULE>" + file("a") + "</MODULE>", UPDATE_ERR_MARK_TREE},
    };
    for (const auto& c : cases) EXPECT_EQ(mark(c.modules), c.result) << c.name;
}

// Whole update cycles whose files the engine's own marking chooses.
class UpdateMarkRepositoryTest : public skarpel::testing::UpdateSessionTest {
protected:
    void SetUp() override {
        // The base setup must finish first because dir and data come from it;
        // ASSERT_NO_FATAL_FAILURE stops here if it fails.
        ASSERT_NO_FATAL_FAILURE(UpdateSessionTest::SetUp());
        std::string error;
        // Builds a repository from kRepository in the temporary directory, with default keys.
        ASSERT_TRUE(MkrepoBuildFromText(kRepository, dir.path(), repository, MkrepoKeys{}, &error))
            << error;
        // data keeps pointers into the member strings, which live as long as the fixture and are
        // not changed after this.
        data.cacheDir = cache.data();
        data.internetServers = repository.data();
        data.internetServerOrder = UPDATE_SERVER_ORDER_FIRST;
        data.skipMasterFile = true;
        data.productFile = product.data();
        data.copyIndexFiles = false;
    }

    struct Cycle {
        std::vector<std::string> dirtyModules;
        std::vector<std::string> dirtyFiles;
        std::vector<std::string> updated;
        // 9 is neither 0 nor 1, the values the test expects, so a check that never writes this
        // field fails the comparison.
        uint8_t upToDate = 9;
    };

    // Check, download and install with a fresh session; what the marking chose.
    Cycle update() {
        // Records the marks right after the check, then downloads and installs only when the check
        // returned a tree. Finally it reads the list the session reports as updated. The list and
        // the tree are freed and the session closed before returning, so each call stands alone.
        Cycle cycle;
        reopen_session();
        pugi::xml_document* tree = nullptr;
        EXPECT_EQ(UpdateSessionCheckForFiles(session, &tree, &cycle.upToDate), UPDATE_OK);
        if (tree != nullptr) {
            for (pugi::xml_node module : tree->document_element().children("MODULE")) {
                if (std::string(module.attribute("isDirtyModule").value()) == "true") {
                    cycle.dirtyModules.push_back(module.attribute("NAME").value());
                }
                for (pugi::xml_node file : module.children("FILE")) {
                    if (std::string(file.attribute("isDirty").value()) == "true") {
                        cycle.dirtyFiles.push_back(file.child("NAME").attribute("value").value());
                    }
                }
            }
            EXPECT_EQ(UpdateSessionDownloadFiles(session, tree), UPDATE_OK);
            EXPECT_EQ(UpdateSessionInstallFiles(session, tree), UPDATE_OK);
        }
        UpdateFileListNode* list = nullptr;
        // The list is a linked chain of file names returned through session data; it is freed only
        // when non-null.
        EXPECT_EQ(UpdateGetSessionData(session, UPDATE_SESSION_DATA_UPDATED_FILES, &list), UPDATE_OK);
        for (UpdateFileListNode* node = list; node != nullptr; node = node->next) {
            cycle.updated.push_back(node->text);
        }
        if (list != nullptr) UpdateFreeSessionData(UPDATE_SESSION_DATA_UPDATED_FILES, &list);
        // Called even when the check returned no tree.
        UpdateIndexTreeFree(&tree);
        close_session();
        return cycle;
    }

    // CORE installs under %INSTALL_DIR%/core. EXTRA gives no destination and depends on CORE, and
    // its file ends up directly in the install directory. The sizes set the length of the
    // generated content, as the 3000 bytes of notes.txt show.
    static constexpr const char* kRepository = R"(
master none
platform linux_glibc22
module CORE source=core destination="%INSTALL_DIR%/core;OS=ALL"
file lib/core.so size=5000 version=1.0.0.2
file notes.txt size=3000
module EXTRA source=extra depend=CORE
file extra.dat size=1000
)";
    std::string repository = dir.file("repo"), cache = dir.file("cache");
    std::string product = MkrepoPlatformInfoPath("linux_glibc22");
};

TEST_F(UpdateMarkRepositoryTest, MarkingDrivesTheUpdateAndASecondRunFindsNothing) {
    // With nothing installed, both modules and every file are dirty. The updated list holds base
    // names (core.so, not lib/core.so), and the file lands in install/core without the lib
    // directory.
    const Cycle first = update();
    EXPECT_EQ(first.upToDate, 0);
    EXPECT_EQ(first.dirtyModules, (std::vector<std::string>{"CORE", "EXTRA"}));
    EXPECT_EQ(first.dirtyFiles,
              (std::vector<std::string>{"lib/core.so", "notes.txt", "extra.dat"}));
    EXPECT_EQ(first.updated, (std::vector<std::string>{"core.so", "notes.txt", "extra.dat"}));
    // Kept so that the repair at the end can be checked against this exact content.
    const std::string notes = skarpel::testing::read_file(install + "/core/notes.txt");
    EXPECT_EQ(notes.size(), 3000u);
    EXPECT_TRUE(fs::exists(install + "/core/core.so"));
    EXPECT_TRUE(fs::exists(install + "/extra.dat"));

    // Nothing has changed since the first run, so the marking finds everything up to date.
    const Cycle second = update();
    EXPECT_EQ(second.upToDate, 1);
    EXPECT_TRUE(second.dirtyModules.empty());
    EXPECT_TRUE(second.dirtyFiles.empty());
    EXPECT_TRUE(second.updated.empty());

    // A damaged installed file is repaired, and the module that depends on its module comes along
    // without any of its own files.
    dir.write("install/core/notes.txt", "damaged");
    // Only notes.txt fails its digest, so it is the one file downloaded and listed.
    const Cycle third = update();
    EXPECT_EQ(third.dirtyModules, (std::vector<std::string>{"CORE", "EXTRA"}));
    EXPECT_EQ(third.dirtyFiles, std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(third.updated, std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(skarpel::testing::read_file(install + "/core/notes.txt"), notes);
}

}  // namespace
