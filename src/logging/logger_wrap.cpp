// The logging facade: set-up, tear-down and the appenders.
#include "logging/logger_wrap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "base/kx_file_dir.h"
#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"
#include "logging/kx_file_logger.h"
#include "logging/kx_stream_loggers.h"
#include "logging/kxmres_wrap.h"

// The single instance the log call families use; it starts uninitialised with no appenders.
LoggerWrap loggerWrapCtx;

namespace {
// Message ids logged by LoggerWrapAddFileAppender when the probe of the log file fails or the log
// directory cannot be made.
constexpr int kMessageLogFileFailed = 0;
constexpr int kMessageLogDirectoryFailed = 9;
constexpr mode_t kLogDirectoryMode = 0755;
// The probe leaves nothing behind, but if it must create the file it does so privately.
constexpr mode_t kLogFileMode = 0600;

// A null option pointer counts as unset, so an option the caller did not provide reads as false.
bool flag_set(const bool* flag) { return flag != nullptr && *flag; }

// Only listed appenders receive messages sent to all appenders (null appender in log_text); the
// stdout and stderr appenders are never listed.
void list_appender(LoggerWrap* wrap, KX_Logger* appender) { wrap->appenders.push_back(appender); }

// Removes every occurrence of the pointer; it is called before the owning unique_ptr is reset, so
// the list never holds a freed appender.
void unlist_appender(LoggerWrap* wrap, const KX_Logger* appender) {
    auto& list = wrap->appenders;
    list.erase(std::remove(list.begin(), list.end(), appender), list.end());
}

// The formatter is handed over as a raw pointer, so it must outlive the appender; that is why
// Uninit destroys the appenders before the formatters.
void setup_appender(KX_Logger* appender, const LoggerWrap* wrap, int level,
                    KX_MsgFormatter* formatter, uint32_t flags) {
    KX_Logger_SetLevel(appender, level);
    KX_Logger_SetFormatter(appender, formatter);
    KX_Logger_SetSource(appender, wrap->source);
    KX_Logger_SetFacilities(appender, LOGGER_WRAP_FACILITY);
    KX_Logger_SetFlags(appender, flags);
}

// An existing formatter is left alone and 0 returned, so the startup file and startup error
// appenders share one formatter, and the stdout and stderr appenders share another.
int make_formatter(std::unique_ptr<KX_MsgFormatter>* formatter, const char* template_text) {
    if (*formatter != nullptr) return 0;
    KX_string text = KX_string::from(template_text);
    return LoggerWrapInitMsgFormater(formatter, &text);
}

// Checks that the log file can be written; a file that the probe creates is removed again.
int probe_log_file(const std::string& path) {
    struct stat info {};
    // The stat result decides which open form is used; a stat failure for any reason is treated as
    // an absent file, which is then created exclusively.
    const bool exists = ::stat(path.c_str(), &info) == 0;
    const KX_unique_fd file(exists ? ::open(path.c_str(), O_WRONLY | O_CLOEXEC)
                                   : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                            kLogFileMode));
    // On an open failure errno is the status, which the caller turns into text through
    // log_prepare_failure.
    if (!file) return errno;
    if (!exists) ::unlink(path.c_str());
    return 0;
}

// Logs a failure with (name, status text) to the listed appenders.
void log_prepare_failure(LoggerWrap* wrap, int message_id, int status, const std::string& name) {
    // The array ends in nullptr as LoggerWrapDoLogUpdater expects; callback id 0 keeps the message
    // callback from being called, while the error level still adds the text to the error list.
    const char* args[] = {name.c_str(), std::strerror(status), nullptr};
    LoggerWrapDoLogUpdater(nullptr, wrap, 0, KX_LOG_LEVEL_ERROR, status, message_id, args);
}

// The directory part of a path (everything before the last '/'), empty for a plain name.
std::string directory_of(const std::string& path) {
    // For example "/var/log/app.log" gives "/var/log", "/app.log" gives "/" and "app.log" gives
    // "".
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
}  // namespace

int LoggerWrapInitMsgFormater(std::unique_ptr<KX_MsgFormatter>* formatter,
                              KX_string* template_text) {
    if (formatter == nullptr || template_text == nullptr) return EINVAL;
    // An empty template is replaced in the caller's variable with the default one, so afterwards
    // the caller holds the template that was used.
    if (template_text->empty() &&
        !KX_string_copy_cstr(template_text, LOGGER_WRAP_DEFAULT_TEMPLATE)) {
        return ENOMEM;
    }
    // Any constructor failure is reported as ENOMEM.
    return KX_MsgFormatter_Constructor(formatter, *template_text) == 0 ? 0 : ENOMEM;
}

int LoggerWrapUninitMsgFormater(std::unique_ptr<KX_MsgFormatter>* formatter) {
    // EINVAL also when there is no formatter to release.
    if (formatter == nullptr || *formatter == nullptr) return EINVAL;
    formatter->reset();
    return 0;
}

int LoggerWrapInit(LoggerWrap* wrap, const LoggerWrapSettings* settings) {
    if (wrap == nullptr || settings == nullptr) return EINVAL;
    // Calling Uninit first lets Init be repeated on the same wrapper; on a wrapper never
    // initialised it returns EINVAL, which is ignored here.
    return KX_guard_no_memory(ENOMEM, [&] {
        LoggerWrapUninit(wrap);
        wrap->appenders.reserve(8);
        // A null source is stored as an empty text.
        wrap->source = KX_string::from(settings->source != nullptr ? settings->source : "");
        if (KX_logger_init_mutex() != 0) return ENOMEM;
        const KX_string message_file =
            KX_string::from(settings->messageFile != nullptr ? settings->messageFile : "");
        KxmresWrapInit(&wrap->messageResource, &message_file);  // ends the process on failure
        // settings is stored only after every step succeeded, and the Add functions test it, so
        // they return EINVAL on a wrapper whose Init failed.
        wrap->settings = settings;
        wrap->initialised = true;
        return 0;
    });
}

int LoggerWrapUninit(LoggerWrap* wrap) {
    // A second Uninit returns EINVAL and does nothing.
    if (wrap == nullptr || !wrap->initialised) return EINVAL;
    // Appenders first: they point at the formatters.
    wrap->appenders.clear();
    wrap->stdoutAppender.reset();
    wrap->fileAppender.reset();
    wrap->stderrAppender.reset();
    wrap->startupFileAppender.reset();
    wrap->startupErrorAppender.reset();
    wrap->fileFormatter.reset();
    wrap->startupFormatter.reset();
    wrap->consoleFormatter.reset();
    KX_string_destroy(&wrap->source);
    KxmresWrapUninit(&wrap->messageResource);
    // The mutex goes only after every appender is gone.
    KX_logger_destroy_mutex();
    wrap->settings = nullptr;
    wrap->initialised = false;
    return 0;
}

int LoggerWrapAddStartupFileAppender(LoggerWrap* wrap) {
    // Needs the startup log file name; adding a second time does nothing and returns 0.
    if (wrap == nullptr || wrap->settings == nullptr || wrap->settings->startupLogFile == nullptr) {
        return EINVAL;
    }
    if (wrap->startupFileAppender != nullptr) return 0;
    return KX_guard_no_memory(ENOMEM, [&] {
        int status = make_formatter(&wrap->startupFormatter, LOGGER_WRAP_DEFAULT_TEMPLATE);
        if (status != 0) return status;
        std::unique_ptr<KX_FileLoggerEx> appender;
        status = KX_FileLoggerEx_Constructor(
            &appender, KX_string::from(wrap->settings->startupLogFile), 0, LOGGER_WRAP_KEPT_FILES);
        if (status != 0) return status;
        // Truncated at open, so each run starts a fresh startup log; the level is info.
        setup_appender(appender.get(), wrap, KX_LOG_LEVEL_INFO, wrap->startupFormatter.get(),
                       KX_LOGGER_FLAG_KEEP_OPEN | KX_LOGGER_FLAG_TRUNCATE);
        // Listed just before ownership moves into the wrapper; on any earlier failure the local
        // unique_ptr destroys the appender and the wrapper is unchanged.
        list_appender(wrap, appender.get());
        wrap->startupFileAppender = std::move(appender);
        return 0;
    });
}

int LoggerWrapRemoveStartupFileAppender(LoggerWrap* wrap, int keep) {
    if (wrap == nullptr) return EINVAL;
    if (wrap->startupFileAppender != nullptr) {
        LoggerWrapRemoveAppender(wrap, &wrap->startupFileAppender);
    }
    // The startup error appender may still use the startup formatter.
    if (wrap->startupErrorAppender == nullptr) wrap->startupFormatter.reset();
    // The startup log is deleted only when keep is 0 and a name is configured; an unlink failure
    // is ignored.
    if (keep == 0 && wrap->settings != nullptr && wrap->settings->startupLogFile != nullptr) {
        ::unlink(wrap->settings->startupLogFile);
    }
    return 0;
}

int LoggerWrapAddStartupStderrAppender(LoggerWrap* wrap) {
    if (wrap == nullptr || wrap->settings == nullptr) return EINVAL;
    if (wrap->startupErrorAppender != nullptr) return 0;
    return KX_guard_no_memory(ENOMEM, [&] {
        int status = make_formatter(&wrap->startupFormatter, LOGGER_WRAP_DEFAULT_TEMPLATE);
        if (status != 0) return status;
        std::unique_ptr<KX_StderrLogger> appender;
        status = KX_StderrLogger_Constructor(&appender);
        if (status != 0) return status;
        // Set to the error level, unlike the startup file appender, which is set to info.
        setup_appender(appender.get(), wrap, KX_LOG_LEVEL_ERROR, wrap->startupFormatter.get(),
                       KX_LOGGER_FLAG_KEEP_OPEN);
        list_appender(wrap, appender.get());
        wrap->startupErrorAppender = std::move(appender);
        return 0;
    });
}

int LoggerWrapRemoveStartupStderrAppender(LoggerWrap* wrap) {
    if (wrap == nullptr) return EINVAL;
    if (wrap->startupErrorAppender != nullptr) {
        LoggerWrapRemoveAppender(wrap, &wrap->startupErrorAppender);
    }
    // The startup file appender may still use the startup formatter.
    if (wrap->startupFileAppender == nullptr) wrap->startupFormatter.reset();
    return 0;
}

int LoggerWrapAddStdoutAppender(LoggerWrap* wrap) { return LoggerWrapAddStdoutAppenderEx(wrap, false); }

int LoggerWrapAddStdoutAppenderEx(LoggerWrap* wrap, bool background) {
    if (wrap == nullptr || wrap->settings == nullptr) return EINVAL;
    // The stdout appender is kept in stdoutAppender only and never listed, so it gets only
    // messages addressed to it; if enabling the background thread fails, the local appender is
    // destroyed and stdoutAppender stays null.
    if (wrap->stdoutAppender != nullptr) return 0;
    int status = make_formatter(&wrap->consoleFormatter, LOGGER_WRAP_CONSOLE_TEMPLATE);
    if (status != 0) return status;
    std::unique_ptr<KX_StdoutLogger> appender;
    status = KX_StdoutLogger_Constructor(&appender);
    if (status != 0) return status;
    setup_appender(appender.get(), wrap, KX_LOG_LEVEL_INFO, wrap->consoleFormatter.get(),
                   KX_LOGGER_FLAG_KEEP_OPEN);
    if (background) {
        status = KX_Logger_InitMTSupport(appender.get());
        if (status != 0) return status;
    }
    wrap->stdoutAppender = std::move(appender);
    return 0;
}

int LoggerWrapAddStderrAppender(LoggerWrap* wrap) {
    if (wrap == nullptr || wrap->settings == nullptr) return EINVAL;
    if (wrap->stderrAppender != nullptr) return 0;
    int status = make_formatter(&wrap->consoleFormatter, LOGGER_WRAP_CONSOLE_TEMPLATE);
    if (status != 0) return status;
    std::unique_ptr<KX_StderrLogger> appender;
    status = KX_StderrLogger_Constructor(&appender);
    if (status != 0) return status;
    // Flags 0 here, where the other appenders get KX_LOGGER_FLAG_KEEP_OPEN; like the stdout
    // appender it is not listed.
    setup_appender(appender.get(), wrap, KX_LOG_LEVEL_INFO, wrap->consoleFormatter.get(), 0);
    wrap->stderrAppender = std::move(appender);
    return 0;
}

int LoggerWrapAddFileAppender(LoggerWrap* wrap) {
    if (wrap == nullptr || wrap->settings == nullptr) return EINVAL;
    const LoggerWrapSettings& settings = *wrap->settings;
    if (settings.logFile == nullptr) return EINVAL;
    if (wrap->fileAppender != nullptr) return 0;
    return KX_guard_no_memory(ENOMEM, [&] {
        // Made once; a null logTemplate leaves template_text empty, which
        // LoggerWrapInitMsgFormater replaces with the default template.
        if (wrap->fileFormatter == nullptr) {
            KX_string template_text;
            if (settings.logTemplate != nullptr)
                KX_string_copy(&template_text, *settings.logTemplate);
            const int status = LoggerWrapInitMsgFormater(&wrap->fileFormatter, &template_text);
            if (status != 0) return status;
        }
        // An empty log file name is filled in the caller's variable with defaultLogFile (or ""
        // when that is null), so later readers of the settings see the chosen name.
        if (settings.logFile->empty() &&
            !KX_string_copy_cstr(settings.logFile, settings.defaultLogFile != nullptr
                                                       ? settings.defaultLogFile
                                                       : "")) {
            return ENOMEM;
        }
        const std::string path = settings.logFile->str();
        const std::string directory = directory_of(path);
        // A plain file name needs no directory; otherwise every missing directory of the path is
        // created with mode 0755.
        if (!directory.empty()) {
            const int status = KX_dir_make_recursive(directory.c_str(), kLogDirectoryMode);
            if (status != 0) {
                // The failure goes to the appenders already listed, such as the startup appenders,
                // and -1 tells the caller it has already been reported.
                log_prepare_failure(wrap, kMessageLogDirectoryFailed, status, directory);
                return -1;
            }
        }
        // Probing before the appender is constructed turns an unwritable path into message 0 with
        // the path and the system error text.
        const int probe = probe_log_file(path);
        if (probe != 0) {
            log_prepare_failure(wrap, kMessageLogFileFailed, probe, path);
            return -1;
        }

        std::unique_ptr<KX_FileLoggerEx> appender;
        int status = KX_FileLoggerEx_Constructor(&appender, *settings.logFile, 0,
                                                 LOGGER_WRAP_KEPT_FILES);
        if (status != 0) return status;
        if (!flag_set(settings.append)) KX_Logger_SetFlags(appender.get(), KX_LOGGER_FLAG_TRUNCATE);
        // Rotation happens once, when the appender is added, and only if rotate is set and
        // rotationSuppressed is not.
        if (flag_set(settings.rotate) && !flag_set(settings.rotationSuppressed)) {
            KX_FileLoggerEx_Rotate(appender.get());
        }
        setup_appender(appender.get(), wrap, KX_LOG_LEVEL_INFO, wrap->fileFormatter.get(),
                       KX_LOGGER_FLAG_KEEP_OPEN);
        list_appender(wrap, appender.get());
        wrap->fileAppender = std::move(appender);
        return 0;
    });
}

// Works for any of the wrapper's appender variables; unlisting comes first so no listed pointer
// outlives the appender.
int LoggerWrapRemoveAppender(LoggerWrap* wrap, std::unique_ptr<KX_Logger>* appender) {
    if (wrap == nullptr || appender == nullptr || *appender == nullptr) return EINVAL;
    unlist_appender(wrap, appender->get());
    appender->reset();
    return 0;
}

// Engine levels 0 and 1 both become debug; for example 4 becomes the error level, and an unknown 7
// is returned as 7.
int LoggerWrapEngineLevel(int engine_level) {
    switch (engine_level) {
        case 0:
        case 1: return KX_LOG_LEVEL_DEBUG;
        case 2: return KX_LOG_LEVEL_INFO;
        case 3: return KX_LOG_LEVEL_WARNING;
        case 4: return KX_LOG_LEVEL_ERROR;
        case 5: return KX_LOG_LEVEL_FATAL;
        default: return engine_level;
    }
}
