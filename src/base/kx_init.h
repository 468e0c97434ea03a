// Start and end of the base library.
//
// The library keeps one global state: started or not, and the flags it was started with. Start
// and stop belong to the process's main thread, before and after all other use.
#pragma once

#include <cstdint>

// Start flag: the logging library sets up its shared state (its operation tables and the
// global logger mutex); it asks KX_app_flags() for this bit.
inline constexpr uint64_t KX_INIT_LOGGING = 1;

// Starts the library with `flags`; returns 0 at once, keeping the first flags, when it is
// already started. The process arguments are accepted for the callers' sake and not needed.
int KX_app_initialize(uint64_t flags, int* argc, const char* const** argv,
                      const char* const** env);
// KX_app_initialize(flags, null, null, null).
int KX_initialize(uint64_t flags);
// Marks the library stopped; its start flags go back to 0.
void KX_terminate();
bool KX_is_inited();
// The flags the running library was started with; 0 when it is stopped.
uint64_t KX_app_flags();
