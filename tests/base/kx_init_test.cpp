// Starting and stopping the base library.
#include <gtest/gtest.h>

#include "base/kx_init.h"

namespace {

TEST(KxInit, StartsOnceAndKeepsTheFirstFlags) {
    // The test needs a process in which nothing has started the library yet.
    ASSERT_FALSE(KX_is_inited());
    EXPECT_EQ(KX_app_flags(), 0u);

    int argc = 1;
    const char* args[] = {"skarpel", nullptr};
    const char* const* argv = args;
    EXPECT_EQ(KX_app_initialize(KX_INIT_LOGGING, &argc, &argv, nullptr), 0);
    EXPECT_TRUE(KX_is_inited());
    EXPECT_EQ(KX_app_flags(), KX_INIT_LOGGING);

    // A second start (the engine's) changes nothing.
    EXPECT_EQ(KX_initialize(0), 0);
    EXPECT_EQ(KX_app_flags(), KX_INIT_LOGGING);

    // One terminate stops the library even after two starts, and clears the flags.
    KX_terminate();
    EXPECT_FALSE(KX_is_inited());
    EXPECT_EQ(KX_app_flags(), 0u);

    EXPECT_EQ(KX_initialize(0), 0);
    EXPECT_TRUE(KX_is_inited());
    EXPECT_EQ(KX_app_flags(), 0u);
    KX_terminate();
    // Terminating a library that is already stopped is harmless.
    KX_terminate();
    EXPECT_FALSE(KX_is_inited());
}

}  // namespace
