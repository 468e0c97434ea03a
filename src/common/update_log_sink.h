// The caller's log callback together with the log context it expects, as one small value.
//
// Every part of the engine and its managers reports through the log callback that the engine's
// user installed; a manager holds one of these instead of the whole settings record plus the
// callback. A sink without a callback swallows every line.
#pragma once

#include <initializer_list>

#include "common/update_records.h"

struct UpdateLogSink {
    UpdateLogCallback callback = nullptr;
    void* context = nullptr;

    UpdateLogSink() = default;
    UpdateLogSink(UpdateLogCallback log_callback, void* log_context)
        : callback(log_callback), context(log_context) {}
    // The callback of `callbacks` with the log context of `data` (either may be null).
    UpdateLogSink(const UpdateCallbacks* callbacks, const UpdateData* data)
        : callback(callbacks != nullptr ? callbacks->log : nullptr),
          context(data != nullptr ? data->logContext : nullptr) {}

    bool enabled() const { return callback != nullptr; }

    // Sends message `message_id` with its text arguments (null ones are passed as "") at the
    // engine level `level` with the engine code `code`. Returns the callback's result, 0 when
    // there is no callback, 557 without memory.
    int log(int level, int code, int message_id, std::initializer_list<const char*> args = {}) const;
    // Reports that memory ran out (message 104) and returns 557: the failure of an allocation
    // guard whose work logs its own errors.
    int NoMemory() const;
    // Logs message `message_id` at error level with `code` and returns `code`: the usual way a
    // step reports why it stops.
    int Fail(int code, int message_id) const;
};

// The engine's log levels as the callback receives them.
inline constexpr int UPDATE_LOG_TRACE = 0;
inline constexpr int UPDATE_LOG_DEBUG = 1;
inline constexpr int UPDATE_LOG_INFO = 2;
inline constexpr int UPDATE_LOG_WARNING = 3;
inline constexpr int UPDATE_LOG_ERROR = 4;
inline constexpr int UPDATE_LOG_FATAL = 5;
