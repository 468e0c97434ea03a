// The log call families.
//
// Tool side: Log0 ... Log5 log a numbered message with 0 to 5 text arguments through
// loggerWrapCtx; Log and LogError log a printf-style text (the format must be a literal of the
// program: texts from outside go in as "%s" arguments). The appender is one of loggerWrapCtx's
// unlisted appenders (loggerWrapCtx.stdoutAppender.get(), loggerWrapCtx.stderrAppender.get()),
// or null for every listed appender. The status is the failure code the message reports; it is
// carried for the caller and does not take part in logging.
//
// Engine side: LogCb0 ... LogCb5 pass a numbered message to the log callback that the engine's
// user installed; the number is converted with UpdcomMsgConvertId first.
#pragma once

#include <cstdarg>

#include "logging/kx_logger.h"

int Log0(KX_Logger* appender, int callback_id, int level, int status, int message_id);
int Log1(KX_Logger* appender, int callback_id, int level, int status, int message_id,
         const char* a1);
int Log2(KX_Logger* appender, int callback_id, int level, int status, int message_id,
         const char* a1, const char* a2);
int Log3(KX_Logger* appender, int callback_id, int level, int status, int message_id,
         const char* a1, const char* a2, const char* a3);
int Log4(KX_Logger* appender, int callback_id, int level, int status, int message_id,
         const char* a1, const char* a2, const char* a3, const char* a4);
int Log5(KX_Logger* appender, int callback_id, int level, int status, int message_id,
         const char* a1, const char* a2, const char* a3, const char* a4, const char* a5);
// count text arguments (const char*) follow. 0, 12 without memory, or a conversion status.
int CupdcomLoggerProcessLog(KX_Logger* appender, int callback_id, int level, int status,
                            int message_id, int count, ...);

int Log(KX_Logger* appender, int callback_id, int level, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Log to every listed appender at level 5 (error) with callback id 0.
int LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The engine's log callback: (level, engine code, converted message number, log context,
// null-terminated argument array valid during the call).
using LogCbCallback = int (*)(int level, int code, int message_id, void* log_context,
                              const char* const* args);

int LogCb0(LogCbCallback callback, int level, int status, int message_id, void* user_data);
int LogCb1(LogCbCallback callback, int level, int status, int message_id, void* user_data,
           const char* a1);
int LogCb2(LogCbCallback callback, int level, int status, int message_id, void* user_data,
           const char* a1, const char* a2);
int LogCb3(LogCbCallback callback, int level, int status, int message_id, void* user_data,
           const char* a1, const char* a2, const char* a3);
int LogCb4(LogCbCallback callback, int level, int status, int message_id, void* user_data,
           const char* a1, const char* a2, const char* a3, const char* a4);
int LogCb5(LogCbCallback callback, int level, int status, int message_id, void* user_data,
           const char* a1, const char* a2, const char* a3, const char* a4, const char* a5);
// count text arguments follow. 556 for a null callback, 557 without memory, a conversion status,
// or the callback's result.
int ProcessLog(LogCbCallback callback, int level, int status, int message_id, void* user_data,
               int count, ...);

// The engine level's name: "trace", "debug", "info", "warning", "error", "fatal", else
// "unknown level".
const char* Level2Str(int engine_level);

// Engine message numbers 0-188 and 300-307 stay; every other number becomes 10 (the message for
// an unknown message).
int UpdcomMsgConvertId(int message_id);
