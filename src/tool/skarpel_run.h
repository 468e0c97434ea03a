// The run sequence of one bundle build, from the arguments to the exit status.
#pragma once

// Exit statuses of the process.
inline constexpr int SKARPEL_EXIT_SUCCESS = 0;        // bundle written, or nothing to update
inline constexpr int SKARPEL_EXIT_FAILURE = 1;        // the run ended with the error report
inline constexpr int SKARPEL_EXIT_CHILD_FAILED = 254; // a program the engine started failed
inline constexpr int SKARPEL_EXIT_NO_MESSAGES = 255;  // the message file cannot be used

// Runs the whole sequence and returns the exit status. Ends the process itself for "help" and
// "version" (status 0) and when the message file cannot be opened (255).
int SkarpelMain(int argc, const char* const* argv);
