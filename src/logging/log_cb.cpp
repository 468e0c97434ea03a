// The engine's log call family: numbered messages handed to the engine user's callback.
#include <cerrno>

#include "logging/log_calls.h"
#include "logging/text_args.h"

namespace {
// Returned by ProcessLog when no callback is given.
constexpr int kEngineInvalidArgument = 556;
// Returned by ProcessLog when copying the text arguments reports ENOMEM.
constexpr int kEngineNoMemory = 557;
// Message id used in place of any id outside the known ranges.
constexpr int kUnknownMessage = 10;
}  // namespace

// Passes ids 0 to 188 and 300 to 307 through unchanged and maps every other id to kUnknownMessage;
// for example 120 stays 120, while 200 and -1 both become 10.
int UpdcomMsgConvertId(int message_id) {
    if ((message_id >= 0 && message_id <= 188) || (message_id >= 300 && message_id <= 307)) {
        return message_id;
    }
    return kUnknownMessage;
}

// Names the engine levels 0 to 5; any other value gives "unknown level".
const char* Level2Str(int engine_level) {
    switch (engine_level) {
        case 0: return "trace";
        case 1: return "debug";
        case 2: return "info";
        case 3: return "warning";
        case 4: return "error";
        case 5: return "fatal";
        default: return "unknown level";
    }
}

// The count texts are converted into a null-terminated array owned by copies, which lives only
// until the callback returns, so the callback must not keep the pointers; a conversion status
// other than ENOMEM is returned unchanged and the callback is then not called.
int ProcessLog(LogCbCallback callback, int level, int status, int message_id, void* user_data,
               int count, ...) {
    if (callback == nullptr) return kEngineInvalidArgument;
    TextArgs copies;
    va_list args;
    va_start(args, count);
    const int copied = copies.copy(count, args);
    va_end(args);
    if (copied == ENOMEM) return kEngineNoMemory;
    if (copied != 0) return copied;
    return callback(level, status, UpdcomMsgConvertId(message_id), user_data, copies.array());
}

// Each LogCbN form passes exactly N texts, so count always matches the variadic arguments that
// ProcessLog reads.
int LogCb0(LogCbCallback callback, int level, int status, int message_id, void* user_data) {
    return ProcessLog(callback, level, status, message_id, user_data, 0);
}

int LogCb1(LogCbCallback callback, int level, int status, int message_id, void* user_data,
           const char* a1) {
    return ProcessLog(callback, level, status, message_id, user_data, 1, a1);
}

int LogCb2(LogCbCallback callback, int level, int status, int message_id, void* user_data,
           const char* a1, const char* a2) {
    return ProcessLog(callback, level, status, message_id, user_data, 2, a1, a2);
}

int LogCb3(LogCbCallback callback, int level, int status, int message_id, void* user_data,
           const char* a1, const char* a2, const char* a3) {
    return ProcessLog(callback, level, status, message_id, user_data, 3, a1, a2, a3);
}

int LogCb4(LogCbCallback callback, int level, int status, int message_id, void* user_data,
           const char* a1, const char* a2, const char* a3, const char* a4) {
    return ProcessLog(callback, level, status, message_id, user_data, 4, a1, a2, a3, a4);
}

int LogCb5(LogCbCallback callback, int level, int status, int message_id, void* user_data,
           const char* a1, const char* a2, const char* a3, const char* a4, const char* a5) {
    return ProcessLog(callback, level, status, message_id, user_data, 5, a1, a2, a3, a4, a5);
}
