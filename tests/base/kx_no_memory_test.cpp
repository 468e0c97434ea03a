// The allocation guard turns a failed allocation into the result it is told, and nothing else.
#include "base/kx_no_memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "base/kx_string.h"

namespace {

TEST(KxGuardNoMemory, FailedAllocationGivesTheCodeItIsTold) {
    EXPECT_EQ(KX_guard_no_memory(ENOMEM, [] { return 0; }), 0);
    EXPECT_EQ(KX_guard_no_memory(ENOMEM, []() -> int { throw std::bad_alloc(); }), ENOMEM);
    EXPECT_EQ(KX_guard_no_memory(557, []() -> int { throw std::bad_array_new_length(); }), 557);
    EXPECT_EQ(KX_guard_no_memory(nullptr, []() -> std::unique_ptr<int> { throw std::bad_alloc(); }),
              nullptr);
    EXPECT_TRUE(
        KX_guard_no_memory(KX_string(), []() -> KX_string { throw std::bad_alloc(); }).empty());
}

// A failure given as a function runs only when memory ran out, and its result is returned.
TEST(KxGuardNoMemory, FailureFunctionRunsOnlyWhenMemoryRunsOut) {
    int reports = 0;
    const auto report = [&] {
        ++reports;
        return 557;
    };
    EXPECT_EQ(KX_guard_no_memory(report, [] { return 0; }), 0);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(KX_guard_no_memory(report, []() -> int { throw std::bad_alloc(); }), 557);
    EXPECT_EQ(reports, 1);
}

}  // namespace
