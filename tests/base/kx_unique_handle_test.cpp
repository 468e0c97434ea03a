// The owner of C handles closes each handle once, never the empty value, and hands ownership on.
#include "base/kx_unique_handle.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <vector>

namespace {

std::vector<int> closed;
void record_close(int handle) { closed.push_back(handle); }
using Counted = KX_unique_handle<int, record_close, -1>;

class KxUniqueHandle : public ::testing::Test {
  protected:
    void SetUp() override { closed.clear(); }
};

TEST_F(KxUniqueHandle, ClosesOnceAndNeverTheEmptyValue) {
    {
        const Counted empty;
        EXPECT_FALSE(empty);
        const Counted zero(0);  // 0 is a handle when the empty value is -1
        EXPECT_TRUE(zero.valid());
    }
    EXPECT_EQ(closed, std::vector<int>{0});
}

TEST_F(KxUniqueHandle, MoveResetAndReleaseHandOwnershipOn) {
    {
        Counted first(3);
        Counted second(std::move(first));
        EXPECT_FALSE(first.valid());
        EXPECT_EQ(second.get(), 3);
        Counted third(4);
        third = std::move(second);  // closes 4, takes 3
        EXPECT_EQ(closed, std::vector<int>{4});
        third.reset(5);  // closes 3
        EXPECT_EQ(third.release(), 5);
        third.reset();
    }
    EXPECT_EQ(closed, (std::vector<int>{4, 3}));
}

TEST_F(KxUniqueHandle, OwnsRealDescriptorsAndStreams) {
    int raw = -1;
    {
        const KX_unique_fd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        raw = fd.get();
        const KX_unique_file missing(std::fopen("/nonexistent/file", "r"));
        EXPECT_FALSE(missing);
    }
    EXPECT_EQ(::fcntl(raw, F_GETFD), -1);  // closed with its owner
}

}  // namespace
