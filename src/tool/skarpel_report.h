// What the run tells the user: the start-up messages and the final report.
#pragma once

struct SkarpelData;
struct SkarpelUserAgent;

// Kinds of final report.
enum class SkarpelReport {
    Updated,       // the list of updated files and the archive
    NothingDirty,  // nothing needed an update; the archive
    Error,         // the collected error messages
};

// Logs the tool version, the operating system, the directories, the masked command line and the
// proxy settings.
void SkarpelLogStartup(SkarpelData* data, const SkarpelUserAgent& agent);
// 2035, 2036 or 2037.
void SkarpelPrintProxySettings(SkarpelData* data);
// The final report on the standard streams; nothing when either stream's appender is missing.
// After an option error (option_error set, program_name given) a hint to "--help" follows.
void SkarpelLogToStdStreams(SkarpelData* data, const char* program_name, bool option_error,
                            SkarpelReport report);
