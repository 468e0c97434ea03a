// The run sequence: context, logging, options, checks, start-up, update, archive, report.
#include "tool/skarpel_run.h"

#include "logging/log_calls.h"
#include "logging/logger_wrap.h"
#include "tool/skarpel_archive.h"
#include "tool/skarpel_callbacks.h"
#include "tool/skarpel_data.h"
#include "tool/skarpel_directories.h"
#include "tool/skarpel_options.h"
#include "tool/skarpel_platform.h"
#include "tool/skarpel_report.h"
#include "tool/skarpel_signals.h"
#include "tool/skarpel_update.h"
#include "tool/skarpel_user_agent.h"

namespace {

constexpr int kLevelError = 5;
constexpr int kMessageExclusiveEngines = 2041;
constexpr int kMessageInterrupted = 2044;

// The settings hold pointers into data, so the logger sees option values that SkarpelConfigParse
// sets later. SkarpelMain therefore shuts the logger down before it releases data.
LoggerWrapSettings logger_settings(SkarpelData* data) {
    LoggerWrapSettings settings;
    settings.errorList = &data->errorLogs;
    settings.quiet = &data->quiet;
    settings.append = &data->logAppend;
    settings.rotate = &data->logRotate;
    settings.rotationSuppressed = &data->update.skipSelfupdate;
    settings.logTemplate = &data->logTemplate;
    settings.logFile = &data->logFile;
    settings.messageFile = "skarpel_msg.kxr";
    settings.defaultLogFile = "skarpel.log";
    settings.startupLogFile = "skarpel_startup.log";
    settings.source = "SKARPEL";
    return settings;
}

// Logging comes up in stages: the message file, then the startup log and the screen, and the log
// file only once the options have named it.
int start_logging(SkarpelData* data, const LoggerWrapSettings* settings) {
    const int status = LoggerWrapInit(&loggerWrapCtx, settings);
    // The message resource is handed to the engine's update data whatever the status.
    data->update.messageResource = loggerWrapCtx.messageResource.get();
    return status;
}

// Options, then the log file. Sets *option_error when the options are at fault.
int read_options(SkarpelData* data, int argc, const char* const* argv, bool* option_error) {
    // The screen appenders come first, so option errors reach the user. The file appender is added
    // only after a successful parse, because the options name the log file.
    int status = LoggerWrapAddStdoutAppender(&loggerWrapCtx);
    if (status == 0) status = LoggerWrapAddStderrAppender(&loggerWrapCtx);
    if (status != 0) return status;
    status = SkarpelConfigParse(data, argc, argv);
    if (status != 0) {
        *option_error = true;
        // Among the parse errors, only the exclusive-engines error gets its own message here.
        if (status == SKARPEL_OPTIONS_EXCLUSIVE_ENGINES) {
            Log0(nullptr, 0, kLevelError, status, kMessageExclusiveEngines);
        }
        return status;
    }
    return LoggerWrapAddFileAppender(&loggerWrapCtx);
}

int check_and_start(SkarpelData* data, bool* option_error) {
    // A failure in either the checks or the defaults counts as an option error, so the "--help"
    // hint follows the error report.
    int status = SkarpelConfigCheckParameters(data);
    if (status == 0) status = SkarpelHelperSetDefaultParameters(data);
    if (status != 0) {
        *option_error = true;
        return status;
    }
    status = SkarpelRegisterSignalHandlers();
    SkarpelUserAgent* agent = nullptr;
    if (status == 0) status = SkarpelUserAgentInit(data, &agent);
    if (status == 0) {
        SkarpelUserAgentSetString(data, agent);
        SkarpelLogStartup(data, *agent);
    }
    // Runs on every path, including when SkarpelUserAgentInit failed or was never called and agent
    // is still null.
    SkarpelUserAgentUninit(&agent);
    return status;
}

// An interrupted run is a failed run: it is checked before each step.
bool stop_for_interrupt() {
    if (globalSkarpelCtx.interrupted == 0) return false;
    Log0(nullptr, 0, kLevelError, 0, kMessageInterrupted);
    return true;
}

// The update result decides the report; the archive is written only after a good update.
SkarpelReport finish(SkarpelData* data, int update_status) {
    // Every other outcome, including a failed step or session, leads to the error report without
    // writing an archive.
    if (update_status != SKARPEL_OUTCOME_UPDATED && update_status != SKARPEL_OUTCOME_NOTHING_DIRTY) {
        return SkarpelReport::Error;
    }
    if (stop_for_interrupt() || SkarpelHelperCreateArchive(data) != 0) {
        return SkarpelReport::Error;
    }
    // The staging directory is cleaned only after the archive has been written.
    SkarpelCleanDirectories(data, SKARPEL_CLEAN_STAGING);
    return update_status == SKARPEL_OUTCOME_UPDATED ? SkarpelReport::Updated
                                                    : SkarpelReport::NothingDirty;
}

}  // namespace

int SkarpelMain(int argc, const char* const* argv) {
    SkarpelData data;
    // For the whole run, globalSkarpelCtx points at this stack object. The signal handler sets its
    // interrupted flag.
    globalSkarpelCtx.context = &data;
    globalSkarpelCtx.interrupted = 0;
    bool option_error = false;

    int status = SkarpelDataInit(&data, &argc, &argv);
    const LoggerWrapSettings settings = logger_settings(&data);
    if (status == 0) status = start_logging(&data, &settings);
    // The startup file appender is added whatever the status. It is removed with the final status
    // of the option stage.
    LoggerWrapAddStartupFileAppender(&loggerWrapCtx);
    if (status == 0) status = read_options(&data, argc, argv, &option_error);
    LoggerWrapRemoveStartupFileAppender(&loggerWrapCtx, status);
    if (status == 0) status = check_and_start(&data, &option_error);

    // The default value sends any failure before the update, or an interrupt, to the error report
    // through finish.
    int update_status = SKARPEL_OUTCOME_STEP_FAILED;
    if (status == 0 && !stop_for_interrupt()) {
        UpdateCallbacks callbacks;
        SkarpelSetUpdateCallbacks(&callbacks);
        update_status = SkarpelUpdate(&callbacks, &data);
    }
    int exit_status = SKARPEL_EXIT_SUCCESS;
    // A failed child program and a selfupdate exit both skip the archive and the report
    // altogether.
    if (update_status == SKARPEL_OUTCOME_CHILD_FAILED) {
        exit_status = SKARPEL_EXIT_CHILD_FAILED;  // ended for a program the engine started
    } else if (update_status == SKARPEL_OUTCOME_SELFUPDATE_EXIT) {
        exit_status = data.selfupdateResult;
    } else {
        const SkarpelReport report = finish(&data, update_status);
        SkarpelLogToStdStreams(&data, argc > 0 ? argv[0] : nullptr, option_error, report);
        if (report == SkarpelReport::Error) exit_status = SKARPEL_EXIT_FAILURE;
    }
    // The logger is shut down before the data, because its settings point into data.
    LoggerWrapUninit(&loggerWrapCtx);
    SkarpelDataUninit(&data);
    globalSkarpelCtx.context = nullptr;
    return exit_status;
}
