// The bundle archive writer: what goes into the archive, under which names, and that a failed
// write never leaves a partial archive or destroys the previous one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "tool/skarpel_archive.h"
#include "tool/skarpel_bundle_files.h"
#include "tool/skarpel_data.h"
#include "zip_inspection.h"

namespace fs = std::filesystem;
using skarpel::testing::read_file;
using skarpel::testing::read_zip_directory;
using skarpel::testing::TempDirTest;
using skarpel::testing::unzip_test_passes;
using ::testing::UnorderedElementsAre;

namespace {

// `TearDown` clears the global interrupt flag, so a test that sets it cannot stop the writer in a
// later test.
class ArchiveWriterTest : public TempDirTest {
protected:
    void TearDown() override { globalSkarpelCtx.interrupted = 0; }

    KX_string staging() const { return KX_string::from(dir.file("staging")); }
    KX_string archive() const { return KX_string::from(dir.file("bundle.zip")); }
    // Zips the staging directory into bundle.zip; 0 means success.
    int zip() const { return SkarpelZipDir(nullptr, 0, archive(), staging()); }

    std::vector<std::string> entry_names() const {
        std::vector<std::string> names;
        for (const auto& entry : read_zip_directory(dir.file("bundle.zip")))
            names.push_back(entry.name);
        return names;
    }
    // Only the archive itself and the staging directory: no temporary archive left behind.
    std::vector<std::string> install_dir_listing() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

// Symlinks to files and directories, and the empty directory, must not become entries. Zero dates
// and external attributes make the archive independent of file times and modes.
TEST_F(ArchiveWriterTest, StoresEveryRegularFileUnderItsRelativeNameWithZeroDate) {
    dir.write("staging/top.txt", "top");
    dir.write("staging/a/b/deep.bin", std::string(100000, 'x'));
    dir.write("staging/idx/master.idx", "");
    fs::create_directories(dir.path() / "staging/empty");
    fs::create_symlink(dir.file("staging/top.txt"), dir.path() / "staging/link.txt");
    fs::create_directory_symlink(dir.file("staging/a"), dir.path() / "staging/dirlink");

    ASSERT_EQ(zip(), 0);

    EXPECT_THAT(entry_names(),
                UnorderedElementsAre("top.txt", "a/b/deep.bin", "idx/master.idx"));
    for (const auto& entry : read_zip_directory(dir.file("bundle.zip"))) {
        EXPECT_EQ(entry.dosDate, 0) << entry.name;
        EXPECT_EQ(entry.dosTime, 0) << entry.name;
        EXPECT_EQ(entry.externalAttributes, 0u) << entry.name;
    }
    // An outside tool checks the archive's integrity, not only this reader.
    EXPECT_TRUE(unzip_test_passes(dir.file("bundle.zip")));
    EXPECT_THAT(install_dir_listing(), UnorderedElementsAre("staging", "bundle.zip"));
}

// Even with no entries the writer must produce a real archive, not skip it.
TEST_F(ArchiveWriterTest, AnEmptyStagingDirectoryGivesAValidEmptyArchive) {
    fs::create_directories(dir.path() / "staging");
    ASSERT_EQ(zip(), 0);
    EXPECT_TRUE(fs::exists(dir.file("bundle.zip")));
    EXPECT_TRUE(entry_names().empty());
    // Searches for the ZIP end record signature, which even an entry-less archive contains.
    EXPECT_NE(read_file(dir.file("bundle.zip")).find(std::string("PK\x05\x06", 4)),
              std::string::npos);
}

TEST_F(ArchiveWriterTest, AnEmptyDirectoryNameIsRefused) {
    // An empty directory name gives 22, and no archive is created.
    EXPECT_EQ(SkarpelZipDir(nullptr, 0, archive(), KX_string()), 22);
    EXPECT_FALSE(fs::exists(dir.file("bundle.zip")));
}

// Each failure keeps the previous bundle as it was and leaves no temporary archive behind.
struct FailureCase {
    const char* what;
    void (*prepare)(const skarpel::testing::TempDir& dir);
};

const FailureCase kFailures[] = {
    {"staging directory missing", [](const skarpel::testing::TempDir&) {}},
    {"staging directory is a file",
     [](const skarpel::testing::TempDir& d) { d.write("staging", "not a directory"); }},
    {"entry name with a backslash",
     [](const skarpel::testing::TempDir& d) {
         d.write("staging/good.txt", "good");
         // On POSIX a backslash is a legal file name character, so the writer itself must refuse
         // it. The good file beside it must not produce a partial archive.
         d.write("staging/sub/bad\\name.txt", "bad");
     }},
    {"entry name with a control character",
     [](const skarpel::testing::TempDir& d) { d.write("staging/bad\nname.txt", "bad"); }},
    {"interrupted",
     [](const skarpel::testing::TempDir& d) {
         d.write("staging/file.txt", "data");
         // The writer checks this global flag and stops. The test loop clears it again after each
         // case.
         globalSkarpelCtx.interrupted = 1;
     }},
};

TEST_F(ArchiveWriterTest, AFailedWriteKeepsThePreviousBundle) {
    for (const FailureCase& failure : kFailures) {
        SCOPED_TRACE(failure.what);
        // Each case starts from the same state: no staging directory and the same previous bundle.
        fs::remove_all(dir.path() / "staging");
        dir.write("bundle.zip", "previous bundle");
        failure.prepare(dir);

        EXPECT_NE(zip(), 0);

        // Cleared before the checks, because `TearDown` only runs after the whole loop.
        globalSkarpelCtx.interrupted = 0;
        EXPECT_EQ(read_file(dir.file("bundle.zip")), "previous bundle");
        std::vector<std::string> listing = install_dir_listing();
        // Some cases create staging and some do not, so it is dropped before comparing.
        listing.erase(std::remove(listing.begin(), listing.end(), "staging"), listing.end());
        EXPECT_THAT(listing, UnorderedElementsAre("bundle.zip"));
    }
}

TEST_F(ArchiveWriterTest, ASuccessfulWriteReplacesThePreviousBundle) {
    dir.write("bundle.zip", "previous bundle");
    dir.write("staging/new.txt", "new");
    ASSERT_EQ(zip(), 0);
    EXPECT_THAT(entry_names(), UnorderedElementsAre("new.txt"));
    EXPECT_TRUE(unzip_test_passes(dir.file("bundle.zip")));
}

TEST_F(ArchiveWriterTest, AnArchiveThatCannotBeCreatedIsMinusOne) {
    fs::create_directories(dir.path() / "staging");
    // A missing parent directory gives -1, unlike the 22 for an empty directory name.
    EXPECT_EQ(SkarpelZipDir(nullptr, 0, KX_string::from(dir.file("missing/bundle.zip")), staging()),
              -1);
}

class BundleFilesTest : public TempDirTest {
protected:
    SkarpelData data;
};

// The file lands at the staging directory's top under its bare name, not under "/idx". Stale
// content must be truncated to zero bytes.
TEST_F(BundleFilesTest, TheMasterIndexIsAnEmptyFileInTheStagingDirectory) {
    fs::create_directories(dir.path() / "staging");
    data.stagingDirectory = KX_string::from(dir.file("staging"));
    data.masterIdxPath = KX_string::from("/idx/master.idx");
    dir.write("staging/master.idx", "stale content");

    ASSERT_EQ(SkarpelProcessIdxFiles(&data), 0);

    EXPECT_TRUE(fs::is_regular_file(dir.path() / "staging/master.idx"));
    EXPECT_EQ(fs::file_size(dir.path() / "staging/master.idx"), 0u);
}

TEST_F(BundleFilesTest, TheMasterIndexFailsWithEightWhenItCannotBeMade) {
    data.stagingDirectory = KX_string::from(dir.file("staging"));
    data.masterIdxPath = KX_string::from("/idx/master.idx");
    // A file where the staging directory should be makes creation fail, and the test expects 8.
    dir.write("staging", "a file where the directory should be");
    EXPECT_EQ(SkarpelProcessIdxFiles(&data), 8);
}

// Traced: "skarpel-win32-int.info.gz" gets the "sk_" prefix. The copy path keeps "/idx", the
// temporary path puts the temporary directory in front of the copy path, and the staging path uses
// the original name without "/idx".
TEST_F(BundleFilesTest, TheInfoFileCopyPathsFollowTheInfoFilePath) {
    data.infoFilePath = KX_string::from("/idx/skarpel-win32-int.info.gz");
    data.tempDirectory = KX_string::from("/tmp/skarpel_tmp_abcdef");
    data.stagingDirectory = KX_string::from("/inst/win32-tmp-123456");
    ASSERT_EQ(SkarpelInfoFileDataSet(&data), 0);
    EXPECT_EQ(data.infoFileCopyName.str(), "sk_skarpel-win32-int.info.gz");
    EXPECT_EQ(data.infoFileCopyPath.str(), "/idx/sk_skarpel-win32-int.info.gz");
    EXPECT_EQ(data.infoFileTempPath.str(), "/tmp/skarpel_tmp_abcdef/idx/sk_skarpel-win32-int.info.gz");
    EXPECT_EQ(data.infoFileStagingPath.str(), "/inst/win32-tmp-123456/skarpel-win32-int.info.gz");
}

TEST_F(BundleFilesTest, TheInfoFileCopyIsInstalledOnlyForTheGenericWindowsPlatforms) {
    dir.write("temp/idx/sk_skarpel-win32-int.info.gz", "info copy");
    data.infoFileTempPath = KX_string::from(dir.file("temp/idx/sk_skarpel-win32-int.info.gz"));
    data.infoFileStagingPath = KX_string::from(dir.file("staging/skarpel-win32-int.info.gz"));

    // The comparison is case-sensitive. "WIN32" is not matched and returns 0 without copying,
    // while "win32" copies the file.
    data.platform = KX_string::from("WIN32");
    EXPECT_EQ(SkarpelInfoFileInstall(&data), 0);
    EXPECT_FALSE(fs::exists(dir.path() / "staging/skarpel-win32-int.info.gz"));

    data.platform = KX_string::from("win32");
    EXPECT_EQ(SkarpelInfoFileInstall(&data), 0);
    EXPECT_EQ(read_file(dir.file("staging/skarpel-win32-int.info.gz")), "info copy");

    data.infoFileTempPath = KX_string::from(dir.file("temp/idx/missing.gz"));
    // A missing source file on a matching platform gives 9.
    EXPECT_EQ(SkarpelInfoFileInstall(&data), 9);
}

TEST(PathSplitTest, SplitsAtTheSlashOfTheGivenNumber) {
    struct Case {
        const char* text;
        int index;
        int result;
        const char* left;
        const char* right;
    };
    // The index counts slashes from 0, which is the leading slash. For example, "/idx/sub/name" at
    // 2 splits at the slash before "name". With no such slash the result is 22 and both outputs
    // keep "unset".
    const Case cases[] = {
        {"/idx/name", 1, 0, "/idx", "name"},
        {"/idx/sub/name", 1, 0, "/idx", "sub/name"},
        {"/idx/sub/name", 2, 0, "/idx/sub", "name"},
        {"/idx/name", 0, 0, "", "idx/name"},
        {"/name", 1, 22, "unset", "unset"},
        {"name", 0, 22, "unset", "unset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        KX_string left = KX_string::from("unset");
        KX_string right = KX_string::from("unset");
        EXPECT_EQ(SkarpelUtilsPathSplit(KX_string::from(c.text), &left, &right, c.index), c.result);
        EXPECT_EQ(left.str(), c.left);
        EXPECT_EQ(right.str(), c.right);
    }
}

}  // namespace
