// Directory listing and recursive removal on real trees.
#include "base/kx_file_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using skarpel::testing::TempDirTest;

class KxFileDir : public TempDirTest {
protected:
    // Lists path into the pool and takes ownership of the result so it is freed on return; sorting
    // makes the comparisons independent of directory order.
    std::vector<std::string> list(const std::string& path, KX_dir_entry_filter filter = nullptr,
                                  void* data = nullptr) {
        KX_strarray* names = nullptr;
        EXPECT_EQ(KX_dir_get_entries(path.c_str(), filter, data, &pool, &names), 0);
        const KX_strarray_ptr owned(names);
        std::vector<std::string> result;
        for (int32_t i = 0; i < KX_dynarray_count_get(names); ++i) {
            result.emplace_back(KX_strarray_item_get_cstr(names, static_cast<uint32_t>(i)));
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    KX_pool pool;
};

using Names = std::vector<std::string>;

TEST_F(KxFileDir, ListingIncludesDotEntries) {
    dir.write("list/a.txt", "");
    dir.write("list/b", "");
    fs::create_directory(dir.file("list/sub"));
    fs::create_symlink("sub", dir.file("list/link"));
    // The dot entries are reported, and the symlink is listed under its own name.
    EXPECT_EQ(list(dir.file("list")), (Names{".", "..", "a.txt", "b", "link", "sub"}));
    // A trailing separator lists the same directory.
    EXPECT_EQ(list(dir.file("list") + "/"), (Names{".", "..", "a.txt", "b", "link", "sub"}));
}

TEST_F(KxFileDir, FilterSeesTypesAndUserData) {
    dir.write("list/a.txt", "");
    fs::create_directory(dir.file("list/sub"));
    fs::create_symlink("sub", dir.file("list/link"));
    struct Seen { std::vector<std::string> full_paths; KX_filetype wanted; };
    Seen seen{{}, KX_FILETYPE_DIR};
    // Records every full path it is offered and keeps only entries of the wanted type other than
    // the dot entries; name and KX_finfo_get_name give the bare name, while fname gives the full
    // path.
    auto only_wanted = [](const KX_finfo* info, void* data) {
        auto* s = static_cast<Seen*>(data);
        s->full_paths.emplace_back(info->fname);
        return info->filetype == s->wanted && std::string(KX_finfo_get_name(info)) != "." &&
               std::string(info->name) != "..";
    };
    EXPECT_EQ(list(dir.file("list"), only_wanted, &seen), (Names{"sub"}));
    // The filter is called once per entry: ., .., a.txt, sub and link.
    EXPECT_EQ(seen.full_paths.size(), 5u);
    EXPECT_NE(std::find(seen.full_paths.begin(), seen.full_paths.end(), dir.file("list/a.txt")),
              seen.full_paths.end());
    seen.wanted = KX_FILETYPE_LNK;  // links are reported as links, not followed
    EXPECT_EQ(list(dir.file("list"), only_wanted, &seen), (Names{"link"}));
}

TEST_F(KxFileDir, ListingFailures) {
    const std::string file = dir.write("file", "");
    KX_strarray* names = nullptr;
    // Each bad request, including a missing path or a regular file, yields EINVAL, and the output
    // pointer is never set.
    struct Case { const char* path; KX_pool* pool; KX_strarray** out; int status; };
    const std::string missing = dir.file("missing");
    for (const Case c : {Case{missing.c_str(), &pool, &names, EINVAL},
                         Case{file.c_str(), &pool, &names, EINVAL},
                         Case{nullptr, &pool, &names, EINVAL}, Case{"", &pool, &names, EINVAL},
                         Case{dir.path().c_str(), nullptr, &names, EINVAL},
                         Case{dir.path().c_str(), &pool, nullptr, EINVAL}}) {
        EXPECT_EQ(KX_dir_get_entries(c.path, nullptr, nullptr, c.pool, c.out), c.status)
            << (c.path != nullptr ? c.path : "null");
    }
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(KX_finfo_get_name(nullptr), nullptr);
    // When there is no bare name, the getter falls back to the full path.
    const KX_finfo only_full{KX_FILETYPE_REG, nullptr, "/x/y"};
    EXPECT_STREQ(KX_finfo_get_name(&only_full), "/x/y");
}

TEST_F(KxFileDir, MakesMissingParentsWithTheMode) {
    const std::string deep = dir.file("a/b/c");
    // Creates a and a/b as well; the check on a/b shows that the parents get the requested mode.
    ASSERT_EQ(KX_dir_make_recursive(deep.c_str(), 0700), 0);
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_EQ(fs::status(dir.file("a/b")).permissions() & fs::perms::all, fs::perms::owner_all);
    // An existing directory counts as success, even with a trailing separator.
    EXPECT_EQ(KX_dir_make_recursive((deep + "/").c_str(), 0700), 0);  // exists already
    const std::string file = dir.write("plain", "x");
    // Gives ENOTDIR both when the target is a file and when a file sits inside the path.
    EXPECT_EQ(KX_dir_make_recursive(file.c_str(), 0700), ENOTDIR);
    EXPECT_EQ(KX_dir_make_recursive((file + "/sub").c_str(), 0700), ENOTDIR);
    EXPECT_EQ(KX_dir_make_recursive("", 0700), EINVAL);
    EXPECT_EQ(KX_dir_make_recursive(nullptr, 0700), EINVAL);
}

TEST_F(KxFileDir, RemovesAWholeTree) {
    dir.write("tree/a", "1");
    dir.write("tree/sub/b", "2");
    dir.write("tree/sub/deeper/c", "3");
    // Nested empty directories, a fifo and a dangling link add entry types beyond plain files and
    // directories.
    fs::create_directories(dir.file("tree/empty/empty"));
    ASSERT_EQ(::mkfifo(dir.file("tree/sub/fifo").c_str(), 0600), 0);
    fs::create_symlink("missing", dir.file("tree/dangling"));
    // Trailing separators on the root of the removal are accepted.
    ASSERT_EQ(KX_dir_remove_recursive(KX_string::from(dir.file("tree") + "//"), &pool, 0), 0);
    // Uses symlink_status so that a leftover dangling link would still count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("tree"))));
}

TEST_F(KxFileDir, LinksAreRemovedNotFollowed) {
    dir.write("outside/keep.txt", "precious");
    fs::create_directory(dir.file("outside/inner"));
    dir.write("tree/file", "");
    fs::create_directory(dir.file("tree/sub"));
    // Links inside the tree point outside it, at two depths and also to a file; removal must
    // delete only the links.
    fs::create_directory_symlink(dir.file("outside"), dir.file("tree/link_dir"));
    fs::create_directory_symlink(dir.file("outside"), dir.file("tree/sub/link_dir"));
    fs::create_symlink(dir.file("outside/keep.txt"), dir.file("tree/link_file"));

    ASSERT_EQ(KX_dir_remove_recursive(dir.file("tree").c_str(), &pool, 0), 0);
    EXPECT_FALSE(fs::exists(dir.file("tree")));
    EXPECT_EQ(skarpel::testing::read_file(dir.file("outside/keep.txt")), "precious");
    EXPECT_TRUE(fs::is_directory(dir.file("outside/inner")));
}

TEST_F(KxFileDir, ALinkGivenAsTheDirectoryIsRefused) {
    dir.write("target/keep.txt", "precious");
    fs::create_directory_symlink(dir.file("target"), dir.file("link"));
    // With a trailing slash, POSIX would resolve the path through the link; both forms are refused
    // with ENOTDIR, and the link and its target survive.
    for (const std::string& path : {dir.file("link"), dir.file("link") + "/"}) {
        EXPECT_EQ(KX_dir_remove_recursive(path.c_str(), &pool, 0), ENOTDIR) << path;
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("link")));
    EXPECT_EQ(skarpel::testing::read_file(dir.file("target/keep.txt")), "precious");
}

TEST_F(KxFileDir, BackslashesAreOrdinaryBytes) {
    // A directory whose name contains a backslash sits next to a real a/b, and only the former is
    // removed.
    dir.write("a\\b/file", "");
    dir.write("a/b/keep", "");
    ASSERT_EQ(KX_dir_remove_recursive(dir.file("a\\b").c_str(), &pool, 0), 0);
    EXPECT_FALSE(fs::exists(dir.file("a\\b")));
    EXPECT_TRUE(fs::exists(dir.file("a/b/keep")));
}

TEST_F(KxFileDir, RemovalFailures) {
    const std::string file = dir.write("file", "");
    struct Case { const char* path; KX_pool* pool; int status; };
    const std::string missing = dir.file("missing");
    // A missing path gives ENOENT, a file gives ENOTDIR, and a null or empty path or a null pool
    // gives EINVAL; the file remains.
    for (const Case c : {Case{missing.c_str(), &pool, ENOENT}, Case{file.c_str(), &pool, ENOTDIR},
                         Case{nullptr, &pool, EINVAL}, Case{"", &pool, EINVAL},
                         Case{dir.path().c_str(), nullptr, EINVAL}}) {
        EXPECT_EQ(KX_dir_remove_recursive(c.path, c.pool, 0), c.status)
            << (c.path != nullptr ? c.path : "null");
    }
    EXPECT_EQ(KX_dir_remove_recursive(KX_string(nullptr), &pool, 0), EINVAL);
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(KxFileDir, VanishedEntriesCountAsRemovedWhenAsked) {
    // The walk lists a directory first and removes its entries afterwards; an entry removed by
    // someone else in between is what this step meets.
    const int dir_fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_fd, 0);
    struct Case { bool is_directory; uint32_t flags; int status; };
    // Without the flag, a missing entry gives ENOENT for both files and directories; with
    // KX_DIR_REMOVE_IGNORE_MISSING both give 0.
    for (const Case c : {Case{false, 0, ENOENT}, Case{true, 0, ENOENT},
                         Case{false, KX_DIR_REMOVE_IGNORE_MISSING, 0},
                         Case{true, KX_DIR_REMOVE_IGNORE_MISSING, 0}}) {
        EXPECT_EQ(kx_file_dir_detail::remove_entry(dir_fd, "gone", c.is_directory, c.flags), c.status)
            << c.is_directory << " " << c.flags;
    }
    // A directory replaced by a link after it was listed is removed as the link it now is.
    dir.write("target/keep", "");
    fs::create_directory_symlink(dir.file("target"), dir.file("swapped"));
    // Though the call says it is a directory, the entry is unlinked as a link and the target's
    // contents stay.
    EXPECT_EQ(kx_file_dir_detail::remove_entry(dir_fd, "swapped", true, 0), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("swapped"))));
    EXPECT_TRUE(fs::exists(dir.file("target/keep")));
    ::close(dir_fd);
}

}  // namespace
