#include "common/update_log_sink.h"

#include "logging/log_calls.h"
#include "logging/text_args.h"

int UpdateLogSink::log(int level, int code, int message_id,
                       std::initializer_list<const char*> args) const {
    if (callback == nullptr) return UPDATE_OK;
    TextArgs copies;
    const int copied = copies.copy(args);
    if (copied == 12) return UPDATE_ERR_NO_MEMORY;
    if (copied != 0) return copied;
    return callback(level, code, UpdcomMsgConvertId(message_id), context, copies.array());
}

int UpdateLogSink::NoMemory() const {
    log(UPDATE_LOG_ERROR, UPDATE_ERR_NO_MEMORY, 104);
    return UPDATE_ERR_NO_MEMORY;
}

int UpdateLogSink::Fail(int code, int message_id) const {
    log(UPDATE_LOG_ERROR, code, message_id);
    return code;
}
