// LoggerWrap: the logging facade of the tool and the update engine.
//
// It owns the appenders (loggers) that write to the screen, to the startup log and to the log
// file, turns numbered messages into text through the message resources, and serves the log call
// families of log_calls.h. One instance exists in the process: loggerWrapCtx.
//
// Appenders: the listed ones (startup file, startup error, file) receive every message that is
// sent to all appenders (appender argument null); the console appender (standard output) and the
// error appender (standard error) receive only messages addressed to them.
#pragma once

#include <memory>
#include <vector>

#include "base/kx_strarray.h"
#include "base/kx_string.h"
#include "logging/kx_logger.h"
#include "logging/kx_msg_formatter.h"
#include "logging/kxmres.h"

// Called for every message logged to all appenders with a nonzero callback id.
using LoggerWrapMessageCallback = void (*)(const KX_string* text, int callback_id, int level);

// Filled by the caller before LoggerWrapInit; must outlive the wrapper. The pointed-to option
// variables are read at the moment they are needed.
struct LoggerWrapSettings {
    KX_strarray_ptr* errorList = nullptr;     // collects error-level messages; may hold null
    const bool* quiet = nullptr;              // drop messages addressed to one appender
    const bool* append = nullptr;             // false: truncate the log file at its first open
    const bool* rotate = nullptr;             // rotate the log files when the file appender comes
    const bool* rotationSuppressed = nullptr; // skip that rotation
    KX_string* logTemplate = nullptr;         // empty: the default template
    KX_string* logFile = nullptr;             // empty: defaultLogFile is stored into it
    const char* messageFile = nullptr;        // "skarpel_msg.kxr"
    const char* defaultLogFile = nullptr;     // "skarpel.log"
    const char* startupLogFile = nullptr;     // "skarpel_startup.log"
    const char* source = nullptr;             // SOURCE of every line: "SKARPEL"
    LoggerWrapMessageCallback messageCallback = nullptr;
};

inline constexpr const char* LOGGER_WRAP_DEFAULT_TEMPLATE =
    "${DAY}/${MONTH}/${YEAR} ${HOUR}:${MINUTE}:${SECOND} ${FULLHOST} ${PROGRAM}[${PID}]: "
    "${SOURCE}: ${LEVEL}: ${MSG}";
inline constexpr const char* LOGGER_WRAP_CONSOLE_TEMPLATE = "${MSG}";

// Facility of every appender.
inline constexpr uint32_t LOGGER_WRAP_FACILITY = 1;
// Old log files kept by rotation.
inline constexpr uint32_t LOGGER_WRAP_KEPT_FILES = 9;

struct LoggerWrap {
    const LoggerWrapSettings* settings = nullptr;
    std::unique_ptr<kxmres_handle> messageResource;
    std::unique_ptr<KX_MsgFormatter> fileFormatter;
    std::unique_ptr<KX_MsgFormatter> startupFormatter;
    std::unique_ptr<KX_MsgFormatter> consoleFormatter;
    // Listed appenders, in the order they were added (not owned here).
    std::vector<KX_Logger*> appenders;
    std::unique_ptr<KX_Logger> startupFileAppender;
    std::unique_ptr<KX_Logger> startupErrorAppender;
    std::unique_ptr<KX_Logger> stderrAppender;  // the error appender (standard error)
    std::unique_ptr<KX_Logger> stdoutAppender;  // the console appender (standard output)
    std::unique_ptr<KX_Logger> fileAppender;
    KX_string source;
    bool initialised = false;
};

// The process-wide facade used by the log call families.
extern LoggerWrap loggerWrapCtx;

// Set-up and tear-down; all give 22 for a null wrapper or missing settings.
// Init opens the message file (ending the process when it cannot be used) and creates the
// process-wide logger mutex. 0 or 12.
int LoggerWrapInit(LoggerWrap* wrap, const LoggerWrapSettings* settings);
// Releases every appender, the formatters, the message resources and the logger mutex. 0; 22 when
// the wrapper was never initialised.
int LoggerWrapUninit(LoggerWrap* wrap);
int LoggerWrapAddStartupFileAppender(LoggerWrap* wrap);
// Removes the startup file appender and deletes the startup log unless keep is nonzero.
int LoggerWrapRemoveStartupFileAppender(LoggerWrap* wrap, int keep);
int LoggerWrapAddStartupStderrAppender(LoggerWrap* wrap);
int LoggerWrapRemoveStartupStderrAppender(LoggerWrap* wrap);
int LoggerWrapAddStdoutAppender(LoggerWrap* wrap);
// With background set, the console appender writes from a background thread.
int LoggerWrapAddStdoutAppenderEx(LoggerWrap* wrap, bool background);
int LoggerWrapAddStderrAppender(LoggerWrap* wrap);
// Adds the log file appender: 0; -1 when the log directory or file cannot be prepared (message
// 9 or 0 is logged to the appenders present); another status otherwise.
int LoggerWrapAddFileAppender(LoggerWrap* wrap);
// Destroys the appender, nulls the variable and unlists it. 0; 22 for null.
int LoggerWrapRemoveAppender(LoggerWrap* wrap, std::unique_ptr<KX_Logger>* appender);
// Stores the default template into an empty template variable, then makes the formatter.
// 0; 12 on failure; 22 for a null address.
int LoggerWrapInitMsgFormater(std::unique_ptr<KX_MsgFormatter>* formatter, KX_string* template_text);
int LoggerWrapUninitMsgFormater(std::unique_ptr<KX_MsgFormatter>* formatter);

// Numbered message with a null-terminated argument array, to one appender or (null) to all.
int LoggerWrapDoLogUpdater(KX_Logger* appender, LoggerWrap* wrap, int callback_id, int level,
                           int status, int message_id, const char* const* args);
// Message from the update engine: the engine level is converted first (LoggerWrapEngineLevel).
int LoggerWrapDoLogUpdate(LoggerWrap* wrap, int callback_id, int engine_level, int status,
                          int message_id, const char* const* args);
// printf-style message; the format must be a literal of the program.
int LoggerWrapDoSpecialLogUpdater(KX_Logger* appender, LoggerWrap* wrap, int callback_id,
                                  int level, const char* format, va_list args)
    __attribute__((format(printf, 5, 0)));

// Engine level to logger level: 0 and 1 -> 0, 2 -> 2, 3 -> 3, 4 -> 5, 5 -> 6, others unchanged.
int LoggerWrapEngineLevel(int engine_level);
