/*
 * Tests reading a product name file. Content of one word of 1 to 64 characters is accepted and
 * copied into the out name. Longer text, a trailing newline, a space, non-ASCII bytes, a NUL or an
 * empty file return 22 and leave the name unchanged. A missing file returns 2. A bound Unix socket
 * gives a path that exists but cannot be opened, which must return UPDCOM_ENOREAD.
 */
#include "common/product_name.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "support/temp_dir.h"

namespace {

class ProductNameTest : public skarpel::testing::TempDirTest {};

TEST_F(ProductNameTest, AcceptsOneWordOfUpTo64Characters) {
    const struct {
        std::string content;
        int result;
    } cases[] = {
        {"Kestrix", 0},
        {std::string(64, 'k'), 0},
        {std::string(65, 'k'), 22},
        {"Kestrix\n", 22},
        {"", 22},
        {"two words", 22},
        {"caf\xc3\xa9", 22},
        {std::string("nul\0byte", 8), 22},
    };
    for (const auto& c : cases) {
        const std::string path = dir.write("product", c.content);
        KX_string name = KX_string::from("old");
        EXPECT_EQ(UpdcomUtilsReadProductNameFile(path.c_str(), &name), c.result) << c.content;
        // On failure the out name must still read "old".
        EXPECT_EQ(name.str(), c.result == 0 ? c.content : "old");
    }
}

TEST_F(ProductNameTest, MissingAndUnopenableFiles) {
    KX_string name;
    EXPECT_EQ(UpdcomUtilsReadProductNameFile(dir.file("missing").c_str(), &name), 2);

    // A socket file exists but cannot be opened for reading, even by root.
    const std::string socket_path = dir.file("socket");
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit sun_path with its terminating NUL, which the memcpy that follows copies.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(UpdcomUtilsReadProductNameFile(socket_path.c_str(), &name), UPDCOM_ENOREAD);
    close(fd);
    // A null path returns 22.
    EXPECT_EQ(UpdcomUtilsReadProductNameFile(nullptr, &name), 22);
}

}  // namespace
