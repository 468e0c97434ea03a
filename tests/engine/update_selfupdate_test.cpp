// The selfupdate: the settings file passed to the new program, starting that program, and the
// hand-over in the middle of an installation.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/update_selfupdate.h"
#include "engine/update_spawn.h"
#include "spawn_test_session.h"

namespace {

namespace fs = std::filesystem;
using skarpel::testing::read_file;

class UpdateSelfupdateTest : public skarpel::testing::SpawnSessionTest {
protected:
    std::string settings_path() const { return temp + "/selfUpdateSettings.txt"; }

    // The new program: writes its arguments, one a line, and exits with `status`.
    void new_program(const std::string& status) {
        program = script("skarpel-new", "for a in \"$@\"; do echo \"$a\"; done > " + args_file +
                                            "\n" + status);
        data.programName = program.data();
        data.commandLine = command_line.data();
    }

    std::vector<std::string> updated_files() {
        UpdateFileListNode* list = nullptr;
        EXPECT_EQ(UpdateGetSessionData(session, UPDATE_SESSION_DATA_UPDATED_FILES, &list),
                  UPDATE_OK);
        std::vector<std::string> names;
        for (UpdateFileListNode* node = list; node != nullptr; node = node->next) {
            names.emplace_back(node->text);
        }
        if (list != nullptr) UpdateFreeSessionData(UPDATE_SESSION_DATA_UPDATED_FILES, &list);
        return names;
    }

    int selfupdate_result() {
        int result = -1;
        EXPECT_EQ(UpdateGetSessionData(session, UPDATE_SESSION_DATA_SELFUPDATE_RESULT, &result),
                  UPDATE_OK);
        return result;
    }

    std::string program;
    std::string command_line = " \"--install-dir=/opt/a b\" \"--password=secret\"";
    std::string args_file = dir.file("args");
};

TEST_F(UpdateSelfupdateTest, SettingsFileRoundTripKeepsValuesWithEquals) {
    open_session()->updatedFiles = {"a.dat", "b=c.dat 1.0 -> 2.0"};
    session->backupFiles = {dir.file("old.bak")};
    std::string path;
    ASSERT_EQ(UpdateHelperSaveSelfUpdateSettings(session, &path), UPDATE_OK);
    EXPECT_EQ(path, settings_path());
    EXPECT_EQ(read_file(path), "FILE_TO_REMOVE=" + dir.file("old.bak") +
                                   "\r\nUPDATED_FILE=a.dat\r\nUPDATED_FILE=b=c.dat 1.0 -> 2.0\r\n");

    dir.write("old.bak", "backup");
    UpdateSessionUninit(&session);
    data.selfupdateSettingsFile = path.data();
    ASSERT_EQ(UpdateHelperLoadSelfUpdateSettings(open_session()), UPDATE_OK);
    EXPECT_EQ(updated_files(), (std::vector<std::string>{"a.dat", "b=c.dat 1.0 -> 2.0"}));
    EXPECT_FALSE(fs::exists(dir.file("old.bak")));
    EXPECT_TRUE(logged(143));
}

TEST_F(UpdateSelfupdateTest, ReaderTakesCompleteLinesOnlyAndIgnoresUnknownKeys) {
    std::string path = dir.write("settings.txt",
                                 "UPDATED_FILE=a.dat\r\nOTHER=x\r\nUPDATED_FILE=b.dat  \r\n"
                                 "updated_file=lower.dat\r\nUPDATED_FILE=cut.dat");
    data.selfupdateSettingsFile = path.data();
    ASSERT_EQ(UpdateHelperLoadSelfUpdateSettings(open_session()), UPDATE_OK);
    EXPECT_EQ(updated_files(), (std::vector<std::string>{"a.dat", "b.dat"}));
}

TEST_F(UpdateSelfupdateTest, MissingSettingsFileIs574WithoutLog) {
    std::string path = dir.file("absent.txt");
    data.selfupdateSettingsFile = path.data();
    EXPECT_EQ(UpdateHelperLoadSelfUpdateSettings(open_session()),
              UPDATE_ERR_SELFUPDATE_SETTINGS_READ);
    EXPECT_TRUE(log.empty());
}

TEST_F(UpdateSelfupdateTest, SettingsThatCannotBeWrittenAre573) {
    // A line break inside a name would smuggle a line of its own into the file.
    open_session()->updatedFiles = {"a.dat\r\nFILE_TO_REMOVE=/etc/passwd"};
    EXPECT_EQ(UpdateHelperSaveSelfUpdateSettings(session, nullptr),
              UPDATE_ERR_SELFUPDATE_SETTINGS_WRITE);
    EXPECT_EQ(logged_messages(), std::vector<int>{142});
    EXPECT_FALSE(fs::exists(settings_path()));

    session->updatedFiles = {"a.dat"};
    fs::remove_all(temp);
    EXPECT_EQ(UpdateHelperSaveSelfUpdateSettings(session, nullptr),
              UPDATE_ERR_SELFUPDATE_SETTINGS_WRITE);
    EXPECT_EQ(logged_messages(), (std::vector<int>{142, 0, 142}));
}

TEST_F(UpdateSelfupdateTest, NewProgramGetsTheOptionsAndTheSettingsFile) {
    new_program("exit 7");
    open_session()->updatedFiles = {"a.dat"};
    EXPECT_EQ(UpdateProcessSelfupdate(session, "SELFUPDATE"), UPDATE_SELFUPDATE_STARTED);
    EXPECT_EQ(selfupdate_result(), 7);
    EXPECT_EQ(read_file(args_file), "--install-dir=/opt/a b\n--password=secret\n--no-selfupdate\n"
                                    "--skip-master-file\n--log-append\n"
                                    "--selfupdate-settings-file=" + settings_path() + "\n");
    EXPECT_EQ(read_file(settings_path()), "UPDATED_FILE=a.dat\r\n");
    const auto* start = first_line(149);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->args[3].find("secret"), std::string::npos);
    EXPECT_EQ(start->args[4], "SELFUPDATE");
}

TEST_F(UpdateSelfupdateTest, WithoutUpdatedFilesNoSettingsFileIsWritten) {
    new_program("exit 0");
    EXPECT_EQ(UpdateProcessSelfupdate(open_session(), "SELFUPDATE"), UPDATE_SELFUPDATE_STARTED);
    EXPECT_EQ(read_file(args_file), "--install-dir=/opt/a b\n--password=secret\n--no-selfupdate\n"
                                    "--skip-master-file\n--log-append\n");
    EXPECT_FALSE(fs::exists(settings_path()));
}

TEST_F(UpdateSelfupdateTest, ResultOfTheNewProgramIsHonest) {
    const struct {
        const char* body;
        int result;
    } cases[] = {
        {"kill -TERM $$", 128 + SIGTERM},
        {"exit 0", 0},
    };
    for (const auto& c : cases) {
        new_program(c.body);
        EXPECT_EQ(UpdateProcessSelfupdate(open_session(), "SELFUPDATE"), UPDATE_SELFUPDATE_STARTED)
            << c.body;
        EXPECT_EQ(selfupdate_result(), c.result) << c.body;
        UpdateSessionUninit(&session);
    }
}

TEST_F(UpdateSelfupdateTest, NewProgramThatCannotBeExecutedEndsWith254) {
    program = dir.write("not-a-program", "data\n");
    data.programName = program.data();
    EXPECT_EQ(UpdateProcessSelfupdate(open_session(), "SELFUPDATE"), UPDATE_SELFUPDATE_STARTED);
    EXPECT_EQ(selfupdate_result(), UPDATE_SPAWN_EXEC_FAILED_STATUS);
    EXPECT_TRUE(logged(187));
    EXPECT_NE(read_file(recorder.childLog).find(" 151 "), std::string::npos);
}

TEST_F(UpdateSelfupdateTest, WithoutProgramNameNothingStarts) {
    EXPECT_EQ(UpdateProcessSelfupdate(open_session(), "SELFUPDATE"), UPDATE_ERR_EXTERNAL_PROGRAM);
    EXPECT_TRUE(logged(150));
}

// Installation hands over to the new program at the selfupdate module.

class SelfupdateInstallTest : public UpdateSelfupdateTest {
protected:
    void SetUp() override {
        UpdateSelfupdateTest::SetUp();
        data.skipSelfupdate = false;
        for (const char* name : {"m1", "self", "m3", "m4"}) {
            dir.write("temp/" + std::string(name) + "/" + name + ".txt", name);
        }
        new_program("exit 5");
    }

    int install_four_modules() {
        std::string modules;
        for (const std::string name : {"m1", "SELFUPDATE", "m3", "m4"}) {
            const std::string source = name == "SELFUPDATE" ? "self" : name;
            modules += "<MODULE NAME=\"" + name + "\" isDirtyModule=\"true\"><SOURCE value=\"/" +
                       source + "\"/><DESTINATION value=\"%INSTALL_DIR%/" + source +
                       ";ALL\"/><FILE isDirty=\"true\"><NAME value=\"" + source +
                       ".txt\"/></FILE></MODULE>";
        }
        EXPECT_TRUE(tree.load_string(("<PRODUCT>" + modules + "</PRODUCT>").c_str()));
        return UpdateSessionInstallFiles(open_session(), &tree);
    }

    bool installed(const std::string& name) const {
        return fs::exists(install + "/" + name + "/" + name + ".txt");
    }

    pugi::xml_document tree;
};

TEST_F(SelfupdateInstallTest, SelfupdateAtTheSecondOfFourModulesEndsWith571) {
    EXPECT_EQ(install_four_modules(), UPDATE_SELFUPDATE_STARTED);
    EXPECT_TRUE(installed("m1"));
    EXPECT_TRUE(installed("self"));
    EXPECT_FALSE(installed("m3"));
    EXPECT_FALSE(installed("m4"));
    EXPECT_TRUE(fs::exists(args_file));
    EXPECT_EQ(selfupdate_result(), 5);
}

TEST_F(SelfupdateInstallTest, AsAModuleEveryModuleIsInstalledAndNothingStarts) {
    data.installSelfupdateAsModule = true;
    EXPECT_EQ(install_four_modules(), UPDATE_OK);
    for (const char* name : {"m1", "self", "m3", "m4"}) EXPECT_TRUE(installed(name)) << name;
    EXPECT_FALSE(fs::exists(args_file));
}

TEST_F(SelfupdateInstallTest, SkippedSelfupdateInstallsTheOthersOnly) {
    data.skipSelfupdate = true;
    EXPECT_EQ(install_four_modules(), UPDATE_OK);
    EXPECT_FALSE(installed("self"));
    EXPECT_TRUE(installed("m4"));
    EXPECT_FALSE(fs::exists(args_file));
}

}  // namespace
