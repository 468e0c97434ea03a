// Path type tests, access, real paths, links, the current directory and searching a file.
#include "base/kx_file_util.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "base/kx_unique_handle.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using skarpel::testing::TempDirTest;

class KxFileUtil : public TempDirTest {};

// Binds a unix socket at path; the socket file stays after the descriptor is closed.
void make_socket_file(const std::string& path) {
    // The ASSERTs here return only from this helper, so the caller goes on and restores its
    // working directory even when the socket cannot be made.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The length check leaves room for the terminating null that the memcpy copies along with the
    // path.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST_F(KxFileUtil, PathTypeTests) {
    const std::string file = dir.write("file", "x");
    const std::string sub = dir.file("sub");
    fs::create_directory(sub);
    // Unix socket paths are short; the socket lives in a short relative path of the temp dir.
    const fs::path previous = fs::current_path();
    // Binding the relative name "sock" creates the socket inside the temp dir while keeping the
    // address well under the sun_path limit.
    fs::current_path(dir.path());
    make_socket_file("sock");
    // The previous directory is restored before the checks so later tests run from where they
    // started.
    fs::current_path(previous);
    const std::string sock = dir.file("sock");
    // The links point at absolute paths, and "dangling" points at a name that is never created.
    fs::create_symlink(file, dir.file("link_to_file"));
    fs::create_symlink(sub, dir.file("link_to_dir"));
    fs::create_symlink(dir.file("missing"), dir.file("dangling"));

    // Each row gives the answer every check must return for that path; links are expected to be
    // followed, so a link counts as its target's type and a dangling link as nothing.
    struct Case { std::string path; bool regular; bool directory; bool socket; };
    const Case cases[] = {
        {file, true, false, false},
        {sub, false, true, false},
        {sock, false, false, true},
        {dir.file("link_to_file"), true, false, false},
        {dir.file("link_to_dir"), false, true, false},
        {dir.file("dangling"), false, false, false},
        {dir.file("missing"), false, false, false},
        {"", false, false, false},
    };
    KX_pool pool;
    for (const Case& c : cases) {
        const KX_string path = KX_string::from(c.path);
        // Every path goes through the KX_string form, the C string form and the pool-taking _ex
        // forms, which must all agree; the socket _ex form is given a null pool.
        EXPECT_EQ(KX_fn_regular_file_exists(path), c.regular) << c.path;
        EXPECT_EQ(KX_fn_regular_file_exists(c.path.c_str()), c.regular) << c.path;
        EXPECT_EQ(KX_fn_regular_file_exists_ex(path, &pool), c.regular) << c.path;
        EXPECT_EQ(KX_fn_dir_exists(path), c.directory) << c.path;
        EXPECT_EQ(KX_fn_dir_exists_ex(path, &pool), c.directory) << c.path;
        EXPECT_EQ(KX_fn_socket_file_exists(path), c.socket) << c.path;
        EXPECT_EQ(KX_fn_socket_file_exists_ex(path, nullptr), c.socket) << c.path;
    }
    // A null C string and a null KX_string both count as absent paths, not errors.
    EXPECT_FALSE(KX_fn_regular_file_exists(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(KX_fn_dir_exists(KX_string(nullptr)));
}

TEST_F(KxFileUtil, AccessRealpathAndLink) {
    const std::string file = dir.write("file", "x");
    // KX_file_access returns the errno value itself rather than -1, with 0 for success and EINVAL
    // for a null path.
    EXPECT_EQ(KX_file_access(file.c_str(), R_OK), 0);
    EXPECT_EQ(KX_file_access(dir.file("missing").c_str(), F_OK), ENOENT);
    EXPECT_EQ(KX_file_access(nullptr, F_OK), EINVAL);

    fs::create_directory(dir.file("d"));
    fs::create_symlink(file, dir.file("d/link"));
    // The path runs through ".." and then a symlink, so realpath must resolve both; it rewrites
    // the string in place.
    KX_string path = KX_string::from(dir.file("d/../d/link"));
    ASSERT_EQ(KX_file_realpath(&path), 0);
    // The expected value is canonicalised too, so the check also holds when the temp dir itself
    // sits under a link.
    EXPECT_EQ(path.str(), fs::canonical(file).string());

    KX_string missing = KX_string::from(dir.file("missing"));
    EXPECT_EQ(KX_file_realpath(&missing), ENOENT);
    // A failed realpath leaves the string as it was.
    EXPECT_EQ(missing.str(), dir.file("missing"));
    KX_string empty;
    EXPECT_EQ(KX_file_realpath(&empty), EINVAL);
    EXPECT_EQ(KX_file_realpath(nullptr), EINVAL);

    const std::string linked = dir.file("hard");
    ASSERT_EQ(KX_file_link(file.c_str(), linked.c_str()), 0);
    // A count of 2 shows a second name for the same file rather than a copy.
    EXPECT_EQ(fs::hard_link_count(file), 2u);
    // Linking onto an existing name fails with EEXIST and a missing source with ENOENT, each
    // returned as the errno value.
    EXPECT_EQ(KX_file_link(file.c_str(), linked.c_str()), EEXIST);
    EXPECT_EQ(KX_file_link(dir.file("missing").c_str(), dir.file("other").c_str()), ENOENT);
    EXPECT_EQ(KX_file_link(nullptr, linked.c_str()), EINVAL);
}

TEST_F(KxFileUtil, DescriptorOfAStream) {
    const KX_unique_file stream(std::fopen(dir.write("f", "").c_str(), "r"));
    ASSERT_TRUE(stream);
    int fd = -1;
    // On success the descriptor written out is the stream's own, the one fileno gives.
    EXPECT_EQ(KX_file_fd_get(stream.get(), &fd), 0);
    EXPECT_EQ(fd, ::fileno(stream.get()));
    EXPECT_EQ(KX_file_fd_get(nullptr, &fd), EINVAL);
    EXPECT_EQ(KX_file_fd_get(stream.get(), nullptr), EINVAL);
}

TEST_F(KxFileUtil, CurrentDirectory) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    // Both values are taken inside the temp dir, and status is checked only after the directory is
    // restored, so a failed ASSERT cannot leave the process elsewhere.
    const KX_string plain = KX_fn_get_cwd();
    KX_string with_separator;
    KX_pool pool;
    const int status = KX_get_cwd_ex(&with_separator, &pool);
    fs::current_path(previous);

    // The temp dir path is canonicalised because the working directory comes back with links
    // resolved.
    EXPECT_EQ(plain.str(), fs::canonical(dir.path()).string());
    ASSERT_EQ(status, 0);
    // The _ex form differs from the plain one only by the trailing separator.
    EXPECT_EQ(with_separator.str(), plain.str() + "/");
    EXPECT_EQ(KX_get_cwd(nullptr), EINVAL);
    EXPECT_EQ(KX_get_cwd_ex(&with_separator, nullptr), EINVAL);
}

TEST_F(KxFileUtil, FindFileInPath) {
    dir.write("second/app.mo", "2");
    dir.write("third/app.mo", "3");
    // The list is searched in order: "none" never exists and "first" exists but is empty (created
    // below, before any search), so the copy in "second" must win over the one in "third".
    const std::vector<std::string> directories = {dir.file("none"), dir.file("first"),
                                                  dir.file("second"), dir.file("third")};
    fs::create_directory(dir.file("first"));
    KX_pool pool;
    const char* found = nullptr;
    ASSERT_EQ(KX_find_file_in_path(&directories, "app.mo", &found, &pool), 0);
    // The result joins the directory and the name with a slash.
    EXPECT_STREQ(found, (dir.file("second") + "/app.mo").c_str());

    // The stale value proves that a miss resets the output to null.
    found = "stale";
    EXPECT_EQ(KX_find_file_in_path(&directories, "other.mo", &found, &pool),
              KX_STATUS_FILE_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
    const std::vector<std::string> none;
    // An empty list is a plain miss, not an argument error.
    EXPECT_EQ(KX_find_file_in_path(&none, "app.mo", &found, &pool), KX_STATUS_FILE_NOT_FOUND);

    // Each null argument, the pool included, is rejected with EINVAL.
    EXPECT_EQ(KX_find_file_in_path(nullptr, "app.mo", &found, &pool), EINVAL);
    EXPECT_EQ(KX_find_file_in_path(&directories, nullptr, &found, &pool), EINVAL);
    EXPECT_EQ(KX_find_file_in_path(&directories, "app.mo", nullptr, &pool), EINVAL);
    EXPECT_EQ(KX_find_file_in_path(&directories, "app.mo", &found, nullptr), EINVAL);
}

}  // namespace
