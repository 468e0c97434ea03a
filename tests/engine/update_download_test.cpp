// Downloading the dirty files of an index tree from update repositories in local directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/update.h"
#include "support/compressed_files.h"
#include "support/digest_text.h"
#include "support/temp_dir.h"
#include "support/update_session_fixture.h"

namespace {

namespace fs = std::filesystem;
using skarpel::testing::checksum;
using skarpel::testing::gzip_member;
using skarpel::testing::info_file;
using skarpel::testing::read_file;
using skarpel::testing::zstd_delta;

// Collects what the session reports: each log message id in order, plus a count for each of the
// three progress callbacks. present_calls adds up the present field of every per-file progress
// report.
struct Recorder {
    std::vector<int> messages;
    int files = 0, chunks = 0, done = 0, present_calls = 0;
};

// Log callback: it keeps only the message id and returns 0.
int record(int, int, int message_id, void* context, const char* const*) {
    static_cast<Recorder*>(context)->messages.push_back(message_id);
    return 0;
}
int on_file(UpdateDownloadProgress* progress, void* context) {
    auto* recorder = static_cast<Recorder*>(context);
    ++recorder->files;
    recorder->present_calls += progress->present;
    return 0;
}
int on_chunk(UpdateDownloadProgress*, void* context) {
    ++static_cast<Recorder*>(context)->chunks;
    return 0;
}
int on_done(UpdateDownloadProgress*, void* context) {
    ++static_cast<Recorder*>(context)->done;
    return 0;
}

class UpdateDownloadTest : public skarpel::testing::UpdateSessionTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(UpdateSessionTest::SetUp());
        // The single server is the local server directory. Tests that need more servers replace
        // this list with a comma-separated one.
        data.internetServers = server.data();
        data.internetServerOrder = UPDATE_SERVER_ORDER_FIRST;
        // Signature checking stays on for every test. This is why an unsigned executable is
        // rejected in UnsignedProgramIsRejectedAndRemoved.
        data.signatureCheck = true;
        data.skipMasterFile = true;
        // The product path is relative to each server root, which is why check_and_download writes
        // the info file under every entry of info_roots.
        data.productFile = product.data();
        data.copyIndexFiles = false;
        // The progress callbacks get the log context too: the recorder counts them.
        data.logContext = &recorder;
        // The positions matter: the log callback goes first and the three counters go into the
        // third to fifth slots. Each slot receives the recorder as its context.
        callbacks = {record, nullptr, on_file, on_chunk, on_done, nullptr};
    }

    // Puts a file on the server (gzip) and returns its FILE element.
    std::string add_file(const std::string& name, const std::string& content,
                         const std::string& extra = "") {
        // ZIPSIZE and ZIP checksum describe the gzip bytes on the server, while FILESIZE and FILE
        // checksum describe the unpacked content. For "alpha\n", FILESIZE is 6. The extra text
        // goes inside the FILE element, which is how DELTA entries are attached.
        const std::string packed = gzip_member(content);
        dir.write("server/mod/" + name + ".gz", packed);
        return "<FILE isDirty=\"true\"><NAME value=\"" + name + "\"/><OS value=\"ALL\"/>" +
               "<EXT value=\".gz\"/><ZIPSIZE value=\"" + std::to_string(packed.size()) + "\"/>" +
               "<FILESIZE value=\"" + std::to_string(content.size()) + "\"/>" +
               checksum("ZIP", packed) + checksum("FILE", content) + extra + "</FILE>";
    }

    // Publishes the module as the repository's info file, checks it and downloads what the
    // index marks dirty.
    int download(const std::string& files) {
        // Every module is fetched from /mod on the server and destined for bin under the install
        // directory, so the downloads land in temp/mod.
        return check_and_download("<SOURCE value=\"/mod\"/>"
                                  "<DESTINATION value=\"%INSTALL_DIR%/bin;ALL\"/>" + files);
    }
    int check_and_download(const std::string& module) {
        const std::string info = info_file("<MODULE NAME=\"mod\">" + module + "</MODULE>\n");
        // Each server root gets its own copy of the index, so whichever server is in use can
        // answer the check.
        for (const std::string& root : info_roots) dir.write(root + "/info/product.info.gz", gzip_member(info));
        // The session is reopened so that it picks up the current contents of data and the info
        // files written just above.
        reopen_session();
        pugi::xml_document* tree = nullptr;
        uint8_t up_to_date = 0;
        const int checked = UpdateSessionCheckForFiles(session, &tree, &up_to_date);
        // A failed check is returned as it is, without starting a download, and no tree is left to
        // free.
        if (checked != UPDATE_OK) return checked;
        // The check's log messages are kept so that count() sees both phases, while the callback
        // counters restart so that they reflect the download alone.
        const std::vector<int> messages = recorder.messages;
        recorder = Recorder{};
        recorder.messages = messages;
        const int result = UpdateSessionDownloadFiles(session, tree);
        // The tree from UpdateSessionCheckForFiles is freed whether or not the download succeeded.
        UpdateIndexTreeFree(&tree);
        return result;
    }

    int count(int message) const {
        return static_cast<int>(std::count(recorder.messages.begin(), recorder.messages.end(), message));
    }

    std::string server = dir.file("server");
    std::string product = "/info/product.info.gz";
    std::vector<std::string> info_roots = {"server"};
    Recorder recorder;
};

TEST_F(UpdateDownloadTest, FetchesUnpacksAndChecksDirtyFiles) {
    ASSERT_EQ(download(add_file("a.txt", "alpha\n") + add_file("b.txt", std::string(5000, 'b'))),
              UPDATE_OK);
    // Downloads are unpacked under the temporary directory at the module's source path, not at the
    // destination. The 5000-byte file checks content larger than a trivial one.
    EXPECT_EQ(read_file(temp + "/mod/a.txt"), "alpha\n");
    EXPECT_EQ(read_file(temp + "/mod/b.txt"), std::string(5000, 'b'));
    // Each of the two dirty files reports one file callback and one done callback.
    EXPECT_EQ(recorder.files, 2);
    EXPECT_EQ(recorder.done, 2);
}

TEST_F(UpdateDownloadTest, CompleteLocalCopyIsTakenOverWithAllCallbacks) {
    const std::string file = add_file("a.txt", "alpha\n");
    ASSERT_EQ(download(file), UPDATE_OK);
    // With the server copy gone, the second run can only succeed by taking over the complete copy
    // the first run left in the temporary directory. Even then it reports one file, one chunk and
    // one done callback, and the present field set once.
    fs::remove(server + "/mod/a.txt.gz");
    recorder = Recorder{};
    ASSERT_EQ(download(file), UPDATE_OK);
    EXPECT_EQ(recorder.files, 1);
    EXPECT_EQ(recorder.chunks, 1);
    EXPECT_EQ(recorder.done, 1);
    EXPECT_EQ(recorder.present_calls, 1);
}

TEST_F(UpdateDownloadTest, WrongDigestDropsTheServer) {
    std::string file = add_file("a.txt", "alpha\n");
    // The server file is replaced after its checksums went into the index, so the fetched bytes no
    // longer match. With no other server left, the download fails with
    // UPDATE_ERR_DIGEST_NEXT_SERVER and logs message 30.
    dir.write("server/mod/a.txt.gz", gzip_member("other\n"));
    EXPECT_EQ(download(file), UPDATE_ERR_DIGEST_NEXT_SERVER);
    EXPECT_GE(count(30), 1);
}

TEST_F(UpdateDownloadTest, RetriesThenTheNextServer) {
    const std::string second = dir.file("second");
    const std::string servers = server + "," + second;
    // servers stays alive until the end of the test, so the pointer stored in the record remains
    // valid for every call.
    data.internetServers = const_cast<char*>(servers.c_str());
    data.retries = 2;
    const std::string file = add_file("a.txt", "alpha\n");
    fs::create_directories(second);
    // The module's files exist only on the second server, while both servers serve the index. With
    // retries set to 2, the download must still finish from the second server and log message 108
    // exactly twice.
    fs::rename(server + "/mod", second + "/mod");
    info_roots.push_back("second");
    ASSERT_EQ(download(file), UPDATE_OK);
    EXPECT_EQ(count(108), 2);
    EXPECT_EQ(read_file(temp + "/mod/a.txt"), "alpha\n");
}

TEST_F(UpdateDownloadTest, UnsignedProgramIsRejectedAndRemoved) {
    // The content starts with the ELF magic bytes, so it counts as a program and must carry a
    // signature. Both the unpacked file and its .gz are removed after the rejection.
    const std::string elf = std::string("\x7f" "ELF") + std::string(200, '\1');
    EXPECT_EQ(download(add_file("prog", elf)), UPDATE_ERR_SIGNATURE);
    EXPECT_EQ(count(109), 1);
    EXPECT_FALSE(fs::exists(temp + "/mod/prog"));
    EXPECT_FALSE(fs::exists(temp + "/mod/prog.gz"));
}

TEST_F(UpdateDownloadTest, ApplicablePatchRebuildsTheFile) {
    const std::string old_text(4000, 'o');
    std::string new_text = old_text;
    new_text.replace(100, 5, "NEWER");
    const std::string other_old = "not installed";
    // second.delta turns the installed old_text into new_text. first.delta was made from text that
    // is not installed, so its OLDFILE checksum matches nothing on disk and it must be passed
    // over.
    const std::string patch = zstd_delta(old_text, new_text);
    dir.write("install/bin/lib.bin", old_text);
    dir.write("server/mod/first.delta", zstd_delta(other_old, new_text));
    dir.write("server/mod/second.delta", patch);
    const auto delta = [&](const char* name, const std::string& bytes, const std::string& old) {
        return "<DELTA><NAME value=\"" + std::string(name) + "\"/><FILESIZE value=\"" +
               std::to_string(bytes.size()) + "\"/>" + checksum("FILE", bytes) +
               checksum("OLDFILE", old) + "</DELTA>";
    };
    const std::string file = add_file("lib.bin", new_text,
                                      delta("first.delta", zstd_delta(other_old, new_text), other_old) +
                                          delta("second.delta", patch, old_text));
    fs::remove(server + "/mod/lib.bin.gz");  // only the patch can produce it
    ASSERT_EQ(download(file), UPDATE_OK);
    EXPECT_EQ(read_file(temp + "/mod/lib.bin"), new_text);
    // The delta that does not match must not be left behind in the temporary directory.
    EXPECT_FALSE(fs::exists(temp + "/mod/first.delta"));
}

TEST_F(UpdateDownloadTest, FailingPatchFallsBackToTheFullFile) {
    const std::string old_text(4000, 'o');
    const std::string new_text = old_text + "tail";
    dir.write("install/bin/lib.bin", old_text);
    // The OLDFILE checksum matches the installed file, so this delta is chosen, but its bytes are
    // not a zstd frame. Its 16 bytes agree with FILESIZE 16, so the failure comes from applying
    // it, and the download falls back to the full gzip file that add_file published.
    dir.write("server/mod/broken.delta", "not a zstd frame");
    const std::string delta = "<DELTA><NAME value=\"broken.delta\"/><FILESIZE value=\"16\"/>" +
                              checksum("FILE", "not a zstd frame") +
                              checksum("OLDFILE", old_text) + "</DELTA>";
    ASSERT_EQ(download(add_file("lib.bin", new_text, delta)), UPDATE_OK);
    EXPECT_EQ(read_file(temp + "/mod/lib.bin"), new_text);
}

TEST_F(UpdateDownloadTest, HostileNamesAreRefused) {
    const struct {
        const char* name;
        std::string module;
    } cases[] = {
        {"name climbing out",
         "<SOURCE value=\"/mod\"/><DESTINATION value=\"%INSTALL_DIR%;ALL\"/>"
         "<FILE isDirty=\"true\"><NAME value=\"../../../../escaped\"/><ZIPSIZE value=\"1\"/></FILE>"},
        {"absolute destination",
         "<SOURCE value=\"/mod\"/><DESTINATION value=\"/etc;ALL\"/>"},
        {"destination through the temporary directory",
         "<SOURCE value=\"/mod\"/><DESTINATION value=\"%TEMP_DIR%/x;ALL\"/>"},
    };
    // Every case must fail with message 5 logged. Clearing the messages between cases keeps a
    // message logged by an earlier case from satisfying a later one.
    for (const auto& c : cases) {
        EXPECT_NE(check_and_download(c.module), UPDATE_OK) << c.name;
        EXPECT_GE(count(5), 1) << c.name;
        recorder.messages.clear();
    }
    // Besides failing, the climbing name must not have written a file named escaped at the top of
    // the test directory.
    EXPECT_FALSE(fs::exists(dir.file("escaped")));
}

}  // namespace
