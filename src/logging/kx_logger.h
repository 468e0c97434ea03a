// KX_Logger: the base of the logger types, and the settings and logging entry points every logger
// shares.
//
// A logger filters a message by facility, level and its enabled state, formats it (printf-style
// format from the program, never text from outside), runs it through its formatter (the log-line
// template) and hands the finished line to DoLogString, which each type overrides to write it
// somewhere. A logger may get a background writer thread (KX_Logger_InitMTSupport): lines are then
// queued and written by that thread, and the destructor writes everything still queued.
//
// Loggers are made with the constructors of each type (KX_FileLogger_Constructor and siblings) and
// destroyed by destroying the object; the destructor is virtual, so a std::unique_ptr<KX_Logger>
// releases any type.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <memory>

#include "base/kx_string.h"

class KX_MsgFormatter;

// Flag bits (KX_Logger_SetFlags only adds bits).
inline constexpr uint32_t KX_LOGGER_FLAG_KEEP_OPEN = 0x1;      // file loggers keep the file open
inline constexpr uint32_t KX_LOGGER_FLAG_TRUNCATE = 0x2;       // truncate at the first open
inline constexpr uint32_t KX_LOGGER_FLAG_LINE_FEED = 0x8;      // append '\n' to every line
inline constexpr uint32_t KX_LOGGER_FLAG_OPEN_EXISTING = 0x10; // never create the file
inline constexpr uint32_t KX_LOGGER_FLAG_MASK_CONTROL = 0x20;  // with LINE_FEED: bytes 1-31 -> '#'

// Logger levels.
inline constexpr int KX_LOG_LEVEL_DEBUG = 0;
inline constexpr int KX_LOG_LEVEL_INFO = 2;
inline constexpr int KX_LOG_LEVEL_WARNING = 3;
inline constexpr int KX_LOG_LEVEL_ALERT = 4;
inline constexpr int KX_LOG_LEVEL_ERROR = 5;
inline constexpr int KX_LOG_LEVEL_FATAL = 6;
inline constexpr int KX_LOG_LEVEL_MAX = 10;

// Facility mask after construction: the low 28 bits.
inline constexpr uint32_t KX_LOGGER_ALL_FACILITIES = 0x0FFFFFFFu;

class KX_Logger {
public:
    KX_Logger() noexcept;
    virtual ~KX_Logger();
    KX_Logger(const KX_Logger&) = delete;
    KX_Logger& operator=(const KX_Logger&) = delete;

    // Level-checked logging with variable arguments; goes through this type's DoLog2.
    int DoLog(uint32_t facility, int level, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Level-checked logging with a va_list.
    virtual int DoLog2(uint32_t facility, int level, const char* format, va_list args)
        __attribute__((format(printf, 4, 0)));
    // Logging without the level check (facility and enabled state still apply).
    virtual int DoLogDirect(uint32_t facility, int level, const char* format, va_list args)
        __attribute__((format(printf, 4, 0)));
    // Writes one finished line; the base type discards it and returns 0.
    virtual int DoLogString(int level, const KX_string& text);

    // Members shared by every type (set through the KX_Logger_Set* operations).
    int32_t level = 0;
    uint32_t facilities = KX_LOGGER_ALL_FACILITIES;
    uint32_t flags = 0;
    KX_string source;
    KX_MsgFormatter* formatter = nullptr;  // not owned
    bool firstOpenPending = true;
    bool enabled = true;

    // Background writer state (only used after KX_Logger_InitMTSupport).
    class BackgroundWriter;
    friend int KX_Logger_InitMTSupport(KX_Logger* logger);
    bool has_background_writer() const noexcept { return writer_ != nullptr; }

protected:
    // Filtering and steps 2-5 of logging: format, template, line feed, queue or DoLogString.
    int log_checked(uint32_t facility, int level, bool check_level, const char* format,
                    va_list args) __attribute__((format(printf, 5, 0)));
    // Stops a background writer after it wrote everything queued. A type that overrides
    // DoLogString calls this first in its destructor, so that the queued lines still reach its
    // own DoLogString (the base destructor runs after the derived part is gone).
    void stop_background_writer() noexcept;

private:
    std::unique_ptr<BackgroundWriter> writer_;
};

// In-place construction of the shared members (the state after construction above). Returns 0,
// or 22 for a null logger.
int KX_Logger_InitConstructor(KX_Logger* logger);
// A new plain logger (discards every line).
int KX_Logger_Constructor(std::unique_ptr<KX_Logger>* out);

// Settings. Null loggers are ignored (SetFlags returns 0, GetFormatter null).
void KX_Logger_SetLevel(KX_Logger* logger, int level);
void KX_Logger_SetFacilities(KX_Logger* logger, uint32_t mask);
uint32_t KX_Logger_SetFlags(KX_Logger* logger, uint32_t bits);
void KX_Logger_SetSource(KX_Logger* logger, const KX_string& text);
void KX_Logger_SetFormatter(KX_Logger* logger, KX_MsgFormatter* formatter);
KX_MsgFormatter* KX_Logger_GetFormatter(const KX_Logger* logger);

// Starts a background writer thread for the logger; 0 also when one runs already, 22 for null,
// 12 when the thread or its queue cannot be made (the logger then keeps writing synchronously).
int KX_Logger_InitMTSupport(KX_Logger* logger);

// The process-wide active target (not owned). Set returns the previous one.
KX_Logger* KX_Logger_SetActiveTarget(KX_Logger* logger);
KX_Logger* KX_Logger_GetActiveTarget();

// Logging to the active target: DoLog2 with level 1 (message), 2 (info), 3 (warning), 4 (alert),
// 5 (error), 6 (fatal); KX_LogDirectF uses DoLogDirect with the given level. Without an active
// target they do nothing and return 0.
int KX_MessageLogF(uint32_t facility, const char* format, ...) __attribute__((format(printf, 2, 3)));
int KX_InfoLogF(uint32_t facility, const char* format, ...) __attribute__((format(printf, 2, 3)));
int KX_WarnLogF(uint32_t facility, const char* format, ...) __attribute__((format(printf, 2, 3)));
int KX_AlertLogF(uint32_t facility, const char* format, ...) __attribute__((format(printf, 2, 3)));
int KX_ErrLogF(uint32_t facility, const char* format, ...) __attribute__((format(printf, 2, 3)));
int KX_FatalLogF(uint32_t facility, const char* format, ...) __attribute__((format(printf, 2, 3)));
int KX_LogDirectF(uint32_t facility, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The process-wide logger mutex, for callers that serialise several loggers. Init creates it
// (0 also when it exists), destroy removes it; acquire and release return 0 when it does not exist.
int KX_logger_init_mutex();
int KX_logger_destroy_mutex();
int KX_logger_acquire_mutex();
int KX_logger_release_mutex();
