// The patch manager on deltas made by the test with libzstd, the reference as the frame's prefix.
#include "transfer/patch_manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/compressed_files.h"
#include "support/update_log_recorder.h"
#include "transfer/zdelta.h"

namespace {

using skarpel::testing::LoggedLine;
using skarpel::testing::read_file;
using skarpel::testing::x86_like_bytes;
using skarpel::testing::zstd_delta;
using skarpel::testing::zstd_frame_with_window;

// Level 4 is the error level. kPatchFailed, message 55 with no arguments, is the line every
// failing case expects last.
constexpr int kError = 4;
const LoggedLine kPatchFailed{kError, UPDATE_ERR_PATCH_APPLY, 55, {}};

KX_string Text(const std::string& text) { return KX_string::from(text); }

// A new version of `reference`: a few bytes changed, a piece cut out and a piece added.
std::string Edited(const std::string& reference) {
    // Flips one byte in every 7919 from offset 100, cuts 1000 bytes at offset 2000 when the input
    // exceeds 5000 bytes, and appends a 26-byte tail. For the 1 MiB input that is 133 flipped
    // bytes and 1048576 - 1000 + 26 = 1047602 bytes in all.
    std::string target = reference;
    for (size_t i = 100; i < target.size(); i += 7919) target[i] = static_cast<char>(~target[i]);
    if (target.size() > 5000) target.erase(2000, 1000);
    target += "the new version's own tail";
    return target;
}

class PatchManagerTest : public skarpel::testing::TempDirTest {
protected:
    // logContext is set before Init, so every line the manager logs lands in logged.
    void SetUp() override {
        settings.logContext = &logged;
        ASSERT_EQ(UpdatePatchManagerInit(&manager, &settings, skarpel::testing::record_log_line),
                  UPDATE_OK);
    }
    void TearDown() override { EXPECT_EQ(UpdatePatchManagerUninit(&manager), UPDATE_OK); }

    int Patch(const std::string& reference, const std::string& target, const std::string& delta) {
        return UpdatePatchManagerUncompress(manager, Text(reference), Text(target), Text(delta));
    }
    // The names in the test directory, to see that no temporary file stays behind.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    UpdateData settings{};
    std::vector<LoggedLine> logged;
    UpdatePatchManager* manager = nullptr;
};

// Each case checks the rebuilt target, an unchanged reference, no files beside the three, and
// owner-only permissions. An empty target and one unrelated to the reference must work as well as
// a real edit.
TEST_F(PatchManagerTest, DeltasRebuildTheirTargets) {
    const std::string large = x86_like_bytes(1 << 20);
    const struct {
        const char* name;
        std::string reference;
        std::string target;
    } cases[] = {
        {"small text", "version 1 of the definitions\n", "version 2 of the definitions\n"},
        {"many output blocks", large, Edited(large)},
        {"target empty", "old content", ""},
        {"target unrelated to the reference", "old content", x86_like_bytes(300000, 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reference = dir.write("file.old", c.reference);
        const std::string delta = dir.write("file.delta", zstd_delta(c.reference, c.target));
        const std::string target = dir.file("file.new");
        ASSERT_EQ(Patch(reference, target, delta), UPDATE_OK);
        EXPECT_EQ(read_file(target), c.target);
        EXPECT_EQ(read_file(reference), c.reference);
        EXPECT_EQ(Entries(), (std::vector<std::string>{"file.delta", "file.new", "file.old"}));
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        // Removed so the next case starts without a target and its entry check sees only that
        // case's files.
        std::filesystem::remove(target);
    }
    EXPECT_TRUE(logged.empty());
}

// What the zstd tool writes for the same pair of files rebuilds the target just as well.
TEST_F(PatchManagerTest, DeltasOfTheZstdToolRebuildTheirTargets) {
    const std::string old_content = x86_like_bytes(3 << 20);
    const std::string new_content = Edited(old_content);
    const std::string reference = dir.write("file.old", old_content);
    const std::string wanted = dir.write("file.wanted", new_content);
    const std::string delta = dir.file("file.delta");
    // Needs the zstd program on the path. The size check wants the delta below a tenth of the new
    // content: 3145728 - 1000 + 26 = 3144754 bytes, so under 314475 bytes.
    const auto made = skarpel::testing::run_process(
        {"zstd", "-q", "-f", "--patch-from=" + reference, wanted, "-o", delta});
    ASSERT_TRUE(made.succeeded()) << made.describe();
    ASSERT_LT(std::filesystem::file_size(delta), new_content.size() / 10);

    const std::string target = dir.file("file.new");
    ASSERT_EQ(Patch(reference, target, delta), UPDATE_OK);
    EXPECT_EQ(read_file(target), new_content);
    EXPECT_TRUE(logged.empty());
}

// Null managers, null names and null out pointers are refused without logging. The zdelta back end
// is checked directly: its Uninit sets the pointer to null, so a second Uninit finds null and is
// refused.
TEST_F(PatchManagerTest, ArgumentsAreChecked) {
    const KX_string name = Text(dir.file("a.delta"));
    EXPECT_EQ(UpdatePatchManagerUncompress(nullptr, name, name, name), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdatePatchManagerUncompress(manager, KX_string(), name, name),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdatePatchManagerUncompress(manager, name, KX_string(), name),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdatePatchManagerUncompress(manager, name, name, KX_string()),
              UPDATE_ERR_INVALID_ARGUMENT);
    UpdatePatchManager* other = nullptr;
    EXPECT_EQ(UpdatePatchManagerInit(nullptr, &settings, nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdatePatchManagerInit(&other, nullptr, nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdatePatchManagerUninit(nullptr), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdatePatchManagerUninit(&other), UPDATE_ERR_INVALID_ARGUMENT);

    UpdatePatchManagerZdelta* backend = nullptr;
    ASSERT_EQ(UpdatePatchManagerZdeltaInit(&backend, &settings, nullptr), UPDATE_OK);
    EXPECT_EQ(UpdatePatchManagerZdeltaUncompress(backend, name, name, KX_string()),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdatePatchManagerZdeltaUninit(&backend), UPDATE_OK);
    EXPECT_EQ(backend, nullptr);
    EXPECT_EQ(UpdatePatchManagerZdeltaUninit(&backend), UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(logged.empty());
}

// The name is looked at only until the back end exists.
TEST_F(PatchManagerTest, OnlyTheFirstDeltaMustEndInDelta) {
    const std::string reference = dir.write("file.old", "old");
    const std::string patch = dir.write("file.patch", zstd_delta("old", "new"));
    const std::string target = dir.file("file.new");
    // A first delta named .patch is refused with id 54 before any target is written.
    EXPECT_EQ(Patch(reference, target, patch), UPDATE_ERR_PATCH_KIND);
    EXPECT_EQ(logged, (std::vector<LoggedLine>{{kError, UPDATE_ERR_PATCH_KIND, 54, {}}}));
    EXPECT_FALSE(std::filesystem::exists(target));

    logged.clear();
    // This name ends in .delta and is accepted whatever stands before that ending; the later
    // .patch call then passes through the existing back end.
    const std::string delta = dir.write("file.DELTA.delta", zstd_delta("old", "newer"));
    ASSERT_EQ(Patch(reference, target, delta), UPDATE_OK);
    EXPECT_EQ(read_file(target), "newer");
    ASSERT_EQ(Patch(reference, target, patch), UPDATE_OK);
    EXPECT_EQ(read_file(target), "new");
    EXPECT_TRUE(logged.empty());
}

// Every case starts with an earlier target in place and expects UPDATE_ERR_PATCH_APPLY, the target
// untouched and the listing unchanged. A failure must therefore neither damage the target nor
// leave a temporary file.
TEST_F(PatchManagerTest, FailuresLeaveNoTargetAndKeepAnEarlierOne) {
    const std::string old_content = x86_like_bytes(200000);
    const std::string new_content = Edited(old_content);
    const std::string good_delta = zstd_delta(old_content, new_content);
    std::string damaged = good_delta;
    // Sixteen bytes in the middle of the delta are XORed with 0x55 to damage it.
    for (size_t i = good_delta.size() / 2; i < good_delta.size() / 2 + 16; ++i) damaged[i] ^= 0x55;

    const std::string reference = dir.write("file.old", old_content);
    const std::string empty = dir.write("empty", "");
    const std::string missing = dir.file("missing");
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    const std::string target = dir.file("file.new");
    const std::string unreachable = dir.file("no/such/dir/file.new");
    // The reasons are the system's strerror text, so the expected lines are built from the same
    // call.
    const std::string enoent = std::strerror(ENOENT);

    // Paths that cannot be opened log id 0 with the path and reason, and a reference that is a
    // directory logs id 1 with EISDIR; both are followed by message 55. Deltas that do not decode
    // log message 55 alone. Trailing bytes and a second frame both fail, so the delta must be
    // exactly one frame.
    const struct {
        const char* name;
        std::string reference;
        std::string delta_content;
        std::string target;
        std::vector<LoggedLine> lines;
    } cases[] = {
        {"empty reference", empty, good_delta, target, {kPatchFailed}},
        {"empty delta", reference, "", target, {kPatchFailed}},
        {"missing reference", missing, good_delta, target,
         {{kError, UPDATE_ERR_PATCH_APPLY, 0, {missing, enoent}}, kPatchFailed}},
        {"reference cannot be read", folder, good_delta, target,
         {{kError, UPDATE_ERR_PATCH_APPLY, 1, {folder, std::strerror(EISDIR)}}, kPatchFailed}},
        {"target directory missing", reference, good_delta, unreachable,
         {{kError, UPDATE_ERR_PATCH_APPLY, 0, {unreachable, enoent}}, kPatchFailed}},
        {"delta of another reference", reference, zstd_delta(Edited(old_content), new_content),
         target, {kPatchFailed}},
        {"damaged delta", reference, damaged, target, {kPatchFailed}},
        {"delta cut short", reference, good_delta.substr(0, good_delta.size() - 10), target,
         {kPatchFailed}},
        {"bytes after the frame", reference, good_delta + "tail", target, {kPatchFailed}},
        {"two frames", reference, good_delta + good_delta, target, {kPatchFailed}},
        {"not a delta at all", reference, "plain text, not a frame", target, {kPatchFailed}},
        {"window above the limit", reference, zstd_frame_with_window(ZD_WINDOW_LOG_LIMIT + 1),
         target, {kPatchFailed}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("file.new", "earlier good target");
        const std::string delta = dir.write("file.delta", c.delta_content);
        // Taken after file.delta is written, so it already lists that file and the earlier target.
        const std::vector<std::string> before = Entries();
        logged.clear();
        EXPECT_EQ(Patch(c.reference, c.target, delta), UPDATE_ERR_PATCH_APPLY);
        EXPECT_EQ(logged, c.lines);
        EXPECT_EQ(read_file(target), "earlier good target");
        EXPECT_EQ(Entries(), before);
    }
}

// The delta layer itself: a window above the limit is refused as a memory request before the
// decoder allocates it, unlike data that merely does not decode.
class CollectingStreams : public zd_stream_io {
public:
    explicit CollectingStreams(std::string delta) : delta_(std::move(delta)) {}
    long read_delta(uint8_t* buffer, size_t capacity) override {
        // Returns at most capacity bytes per call, and 0 once the delta is used up.
        const size_t count = std::min(capacity, delta_.size() - offset_);
        std::memcpy(buffer, delta_.data() + offset_, count);
        offset_ += count;
        return static_cast<long>(count);
    }
    bool write_target(const uint8_t* data, size_t size) override {
        target.append(reinterpret_cast<const char*>(data), size);
        return true;
    }
    std::string target;

private:
    std::string delta_;
    size_t offset_ = 0;
};

// A frame whose window log exceeds ZD_WINDOW_LOG_LIMIT gives ZD_MEM_ERROR and writes nothing. Text
// that is no frame gives ZD_DATA_ERROR, and null streams give ZD_STREAM_ERROR.
TEST(ZdeltaLayerTest, WindowLimitAndResults) {
    const std::string reference = "reference";
    const auto* ref = reinterpret_cast<const uint8_t*>(reference.data());
    const struct {
        const char* name;
        std::string delta;
        int result;
        std::string target;
    } cases[] = {
        {"good", zstd_delta(reference, "target"), ZD_OK, "target"},
        {"small window", zstd_frame_with_window(20), ZD_OK, "x"},
        {"window above the limit", zstd_frame_with_window(ZD_WINDOW_LOG_LIMIT + 1), ZD_MEM_ERROR,
         ""},
        {"not a frame", "not a frame", ZD_DATA_ERROR, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectingStreams streams(c.delta);
        EXPECT_EQ(zd_uncompress1(ref, reference.size(), &streams), c.result);
        EXPECT_EQ(streams.target, c.target);
    }
    EXPECT_EQ(zd_uncompress1(ref, reference.size(), nullptr), ZD_STREAM_ERROR);

    // zd_alloc of 0 bytes returns 0 and leaves the buffer null. Of 16 bytes it returns 1 with pos
    // at the start and size 16, and zd_free sets the buffer back to null.
    zd_mem_buffer buffer{};
    EXPECT_EQ(zd_alloc(&buffer, 0), 0);
    EXPECT_EQ(buffer.buffer, nullptr);
    ASSERT_EQ(zd_alloc(&buffer, 16), 1);
    EXPECT_EQ(buffer.pos, buffer.buffer);
    EXPECT_EQ(buffer.size, 16u);
    zd_free(&buffer);
    EXPECT_EQ(buffer.buffer, nullptr);
}

}  // namespace
