// The index check against update repositories in local directories: master index, product file,
// info files with their includes, and the server loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/update.h"
#include "engine/update_session.h"
#include "support/compressed_files.h"
#include "support/digest_text.h"
#include "support/temp_dir.h"
#include "support/update_session_fixture.h"

namespace {

namespace fs = std::filesystem;
using skarpel::testing::gzip_member;
using skarpel::testing::index_file;
using skarpel::testing::info_file;
using skarpel::testing::LoggedLine;

const std::string kModules =
    "<MODULE NAME=\"Engine\">\n"
    "  <SOURCE value=\"/engine\"/>\n"
    "  <INCLUDE value=\"engine.upd\"/>\n"
    "  <FILE><NAME value=\"core.bin\"/></FILE>\n"
    "</MODULE>\n"
    "<MODULE NAME=\"Extra\">\n"
    "  <DEPEND value=\"ENGINE\"/>\n"
    "  <INCLUDE value=\"extra.upd\"/>\n"
    "</MODULE>\n";
const std::string kIncluded =
    "<MODULE NAME=\"Engine\">\n"
    "  <SOURCE value=\"/other\"/>\n"
    "  <FILE><NAME value=\"lib.bin\"/><DELTA><NAME value=\"lib.patch\"/></DELTA></FILE>\n"
    "</MODULE>\n";

class UpdateCheckTest : public skarpel::testing::UpdateSessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UpdateSessionTest::SetUp());
        data.cacheDir = cache.data();
        data.internetServers = server.data();
        data.internetServerOrder = UPDATE_SERVER_ORDER_FIRST;
        data.masterFile = master.data();
        data.productFile = product.data();
        // These index trees describe no installation: the check alone is under test.
        data.markDirtyFiles = false;
        write_repository(server);
    }
    void TearDown() override {
        UpdateIndexTreeFree(&tree);
        UpdateSessionTest::TearDown();
    }

    void write_repository(const std::string& root, const std::string& included = kIncluded) {
        fs::create_directories(root);
        dir.write(fs::path(root).lexically_relative(dir.path()).string() + master,
                  index_file("master 1\n"));
        write(root, product, index_file("PRODUCTINFO = /info/product.info.gz\nUPDATEROOT=/root\n"));
        write(root, "/info/product.info.gz", gzip_member(info_file(kModules)));
        write(root, "/info/engine.info.gz", gzip_member(info_file(included)));
    }
    void write(const std::string& root, const std::string& path, const std::string& content) {
        dir.write(fs::path(root + path).lexically_relative(dir.path()).string(), content);
    }

    int check() { return UpdateSessionCheckForFiles(open_session(), &tree, &up_to_date); }

    std::string server = dir.file("server");
    std::string cache = dir.file("cache");
    std::string master = "/idx/master.idx";
    std::string product = "/idx/product.idx";
    pugi::xml_document* tree = nullptr;
    uint8_t up_to_date = 9;
};

TEST_F(UpdateCheckTest, BuildsTheIndexTreeWithTheFirstIncludeMerged) {
    ASSERT_EQ(check(), UPDATE_OK);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(up_to_date, 0);
    const pugi::xml_node engine = tree->document_element().find_child_by_attribute("MODULE", "NAME", "Engine");
    // The included module's FILE elements are added, its SOURCE is not (the target has one), and
    // the INCLUDE that was followed is gone.
    EXPECT_STREQ(engine.child("SOURCE").attribute("value").value(), "/engine");
    EXPECT_EQ(std::distance(engine.children("SOURCE").begin(), engine.children("SOURCE").end()), 1);
    const pugi::xml_node included_file = engine.find_child([](pugi::xml_node file) {
        return std::string_view(file.child("NAME").attribute("value").value()) == "lib.bin";
    });
    EXPECT_TRUE(included_file.child("DELTA").child("NAME"));
    EXPECT_FALSE(engine.child("INCLUDE"));
    // Only the first INCLUDE is followed.
    const pugi::xml_node extra = tree->document_element().find_child_by_attribute("MODULE", "NAME", "Extra");
    EXPECT_TRUE(extra.child("INCLUDE"));
    // Checked info files are kept in the install directory under their last component.
    EXPECT_TRUE(fs::exists(install + "/product.info.gz"));
    EXPECT_TRUE(fs::exists(install + "/engine.info.gz"));
    EXPECT_TRUE(fs::exists(temp + "/info/product.info"));
}

TEST_F(UpdateCheckTest, ProgramStartedBySelfupdateReportsTheFilesTheOldOneUpdated) {
    std::string settings = dir.write("selfUpdateSettings.txt", "UPDATED_FILE=core.bin\r\n");
    data.selfupdateSettingsFile = settings.data();
    ASSERT_EQ(check(), UPDATE_OK);
    UpdateFileListNode* list = nullptr;
    ASSERT_EQ(UpdateGetSessionData(session, UPDATE_SESSION_DATA_UPDATED_FILES, &list), UPDATE_OK);
    std::vector<std::string> names;
    for (const UpdateFileListNode* node = list; node != nullptr; node = node->next) {
        names.emplace_back(node->text);
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "core.bin"), names.end());
    EXPECT_EQ(UpdateFreeSessionData(UPDATE_SESSION_DATA_UPDATED_FILES, &list), UPDATE_OK);
}

TEST_F(UpdateCheckTest, MasterIndexDecidesWhetherAnythingIsToDo) {
    const struct {
        const char* name;
        std::string local_master;
        bool check_only;
        uint8_t up_to_date;
    } cases[] = {
        {"equal master index", index_file("master 1\n"), false, 1},
        {"differing master index, check only", index_file("master 0\n"), true, 0},
    };
    for (const auto& c : cases) {
        dir.write("install/idx/master.idx", c.local_master);
        data.checkIfUpdateAvailable = c.check_only;
        close_session();
        EXPECT_EQ(check(), UPDATE_OK) << c.name;
        EXPECT_EQ(tree, nullptr) << c.name;
        EXPECT_EQ(up_to_date, c.up_to_date) << c.name;
    }
}

// Definition files prepared for the plug-in route are merged by the check when nothing is left
// to install; here the engine core is missing (17), which is only a warning.
TEST_F(UpdateCheckTest, UpToDateCheckMergesPreparedDefinitionFiles) {
    for (const bool up : {true, false}) {
        dir.write("install/idx/master.idx", index_file(up ? "master 1\n" : "master 0\n"));
        log.clear();
        ASSERT_NE(reopen_session(), nullptr);
        session->flags |= UPDATE_SESSION_MERGE_DEFINITIONS;
        UpdateIndexTreeFree(&tree);
        EXPECT_EQ(check(), UPDATE_OK);
        EXPECT_EQ(logged(172), up) << up;
        EXPECT_EQ(logged(LoggedLine{UPDATE_LOG_WARNING, 0, 173, {"17"}}), up) << up;
    }
}

TEST_F(UpdateCheckTest, ProductFileThatIsTheInfoFileUsesTheRootDirectory) {
    product = "/info/product.info.gz";
    data.productFile = product.data();
    data.skipMasterFile = true;
    fs::remove(server + master);
    ASSERT_EQ(check(), UPDATE_OK);
    ASSERT_NE(tree, nullptr);
}

TEST_F(UpdateCheckTest, CorruptedInfoFileMovesToTheNextServer) {
    const std::string second = dir.file("second");
    write_repository(second);
    std::string tampered = info_file(kModules);
    tampered.replace(tampered.find("core.bin"), 8, "evil.bin");
    write(server, "/info/product.info.gz", gzip_member(tampered));
    const std::string servers = server + "," + second;
    data.internetServers = const_cast<char*>(servers.c_str());
    ASSERT_EQ(check(), UPDATE_OK);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(logged(111));
}

TEST_F(UpdateCheckTest, HostileIncludeWritesNothingOutside) {
    const std::string hostile =
        "<MODULE NAME=\"Engine\">\n  <INCLUDE value=\"../../../escaped.upd\"/>\n</MODULE>\n";
    write(server, "/info/product.info.gz", gzip_member(info_file(hostile)));
    write(server, "/../escaped.info.gz", gzip_member(info_file(kIncluded)));
    EXPECT_NE(check(), UPDATE_OK);
    EXPECT_EQ(tree, nullptr);
    EXPECT_TRUE(logged(5));
    EXPECT_FALSE(fs::exists(dir.file("escaped.info")));
}

TEST_F(UpdateCheckTest, RetriesLogTheirLinesBeforeTheNextServer) {
    fs::remove(server + master);
    data.retries = 2;
    EXPECT_EQ(check(), UPDATE_ERR_NO_SERVER);
    int retry_lines = 0;
    for (const auto& line : log) retry_lines += line.message == 108 ? 1 : 0;
    EXPECT_EQ(retry_lines, 2);
}

int cancel(UpdateDownloadProgress*, void*) { return 1; }

TEST_F(UpdateCheckTest, CancelFromTheFileCallbackStopsAtOnce) {
    callbacks.file = cancel;
    EXPECT_EQ(check(), UPDATE_ERR_CANCELLED);
    EXPECT_EQ(tree, nullptr);
    EXPECT_FALSE(fs::exists(temp + master));
}

TEST_F(UpdateCheckTest, SessionOperationsCheckTheirArguments) {
    ASSERT_EQ(UpdateSessionInit(&session, &callbacks, &data), UPDATE_OK);
    pugi::xml_document held;
    pugi::xml_document* not_null = &held;
    EXPECT_EQ(UpdateSessionCheckForFiles(session, &not_null, &up_to_date),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateSessionCheckForFiles(nullptr, &tree, &up_to_date),
              UPDATE_ERR_INVALID_ARGUMENT);
    UpdateFileListNode* list = nullptr;
    EXPECT_EQ(UpdateGetSessionData(session, UPDATE_SESSION_DATA_UPDATED_FILES, &list), UPDATE_OK);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(UpdateFreeSessionData(UPDATE_SESSION_DATA_UPDATED_FILES, &list),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateFreeSessionData(UPDATE_SESSION_DATA_SELFUPDATE_RESULT, &list), UPDATE_OK);
}

}  // namespace
