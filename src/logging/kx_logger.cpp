// The base logger: filtering, formatting, and the background writer.
#include "logging/kx_logger.h"

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "base/kx_no_memory.h"
#include "logging/kx_msg_formatter.h"
#include "logging/kx_simple_queue.h"

namespace {}  // namespace

// The queue and the thread that drains it.
class KX_Logger::BackgroundWriter {
public:
    std::mutex mutex;
    std::condition_variable condition;
    std::unique_ptr<KX_simple_queue> queue;
    std::thread thread;
    // True while the thread writes a line with the mutex released; producers then skip the notify,
    // because the thread checks the queue again before it waits.
    bool busy = false;
    // Lets the thread leave its wait once the queue is empty; lines still queued are written
    // first.
    bool running = true;  // cleared (under the mutex) when the owner stops the writer
};

KX_Logger::KX_Logger() noexcept : source(KX_string::from("KX_Logger")) {}

KX_Logger::~KX_Logger() { stop_background_writer(); }

int KX_Logger::DoLog(uint32_t facility, int message_level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = DoLog2(facility, message_level, format, args);
    va_end(args);
    return result;
}

int KX_Logger::DoLog2(uint32_t facility, int message_level, const char* format, va_list args) {
    return log_checked(facility, message_level, true, format, args);
}

int KX_Logger::DoLogDirect(uint32_t facility, int message_level, const char* format,
                           va_list args) {
    return log_checked(facility, message_level, false, format, args);
}

int KX_Logger::DoLogString(int, const KX_string&) { return 0; }

int KX_Logger::log_checked(uint32_t facility, int message_level, bool check_level,
                           const char* format, va_list args) {
    // A message passes only when its facility shares a bit with the mask: facility 0x4 passes
    // against 0x0FFFFFFF but is dropped against 0x3. Dropped messages return 0, not an error.
    if ((facility & facilities) == 0 || !enabled) return 0;
    // Only the level-checked entry points compare: with level 3, messages at 3 and above pass.
    if (check_level && message_level < level) return 0;
    if (format == nullptr) return EINVAL;

    KX_string message;
    va_list copy;
    // Formats from a copy, so the caller's va_list stays usable after this call.
    va_copy(copy, args);
    const bool formatted = KX_string_vprintf(&message, format, copy);
    va_end(copy);
    if (!formatted) return ENOMEM;

    KX_string line;
    if (formatter != nullptr) {
        line = KX_MsgFormatter_Format(formatter, message_level, message,
                                      KX_string_make_clone(source));
        // A null line means the formatter could not append one of its pieces.
        if (line.is_null()) return ENOMEM;
    } else {
        line = message;
    }
    if ((flags & KX_LOGGER_FLAG_LINE_FEED) != 0) {
        // Control bytes are masked only together with LINE_FEED and before the '\n' is added, so
        // the appended newline is kept.
        if ((flags & KX_LOGGER_FLAG_MASK_CONTROL) != 0 &&
            KX_string_replace_control_chars(&line, '#') < 0) {
            return ENOMEM;
        }
        if (!KX_string_append_char(&line, '\n', 1)) return ENOMEM;
    }

    // With a background writer, the line is queued and 0 is returned at once; the result of
    // DoLogString never reaches the caller.
    if (writer_ != nullptr) {
        {
            std::lock_guard lock(writer_->mutex);
            if (KX_simple_queue_add(writer_->queue.get(), line, message_level) == nullptr) {
                return ENOMEM;
            }
            // The thread waits only while it is idle, so it is woken only then.
            if (!writer_->busy) writer_->condition.notify_one();
        }
        return 0;
    }
    return DoLogString(message_level, line);
}

void KX_Logger::stop_background_writer() noexcept {
    if (writer_ == nullptr) return;
    {
        std::lock_guard lock(writer_->mutex);
        // Later log calls return 0 before formatting; the thread drains the queue and then leaves
        // its loop.
        enabled = false;
        writer_->running = false;
        writer_->condition.notify_one();
    }
    // Waits until the thread has written every queued line; the writer is freed only after that.
    if (writer_->thread.joinable()) writer_->thread.join();
    writer_.reset();
}

int KX_Logger_InitMTSupport(KX_Logger* logger) {
    if (logger == nullptr) return EINVAL;
    // A second call keeps the running thread and its queue.
    if (logger->writer_ != nullptr) return 0;
    return KX_guard_no_memory(ENOMEM, [&] {
        auto writer = std::make_unique<KX_Logger::BackgroundWriter>();
        if (KX_simple_queue_create(&writer->queue) != 0) return ENOMEM;
        KX_Logger::BackgroundWriter* state = writer.get();
        // The thread drains everything queued before it stops, so no line is lost on shutdown.
        // A thread that cannot be started is out of resources too.
        try {
            // The thread uses raw pointers to the logger and its state; stop_background_writer
            // joins it before either goes away.
            writer->thread = std::thread([logger, state] {
                std::unique_lock lock(state->mutex);
                for (;;) {
                    auto element = KX_simple_queue_get(state->queue.get());
                    // The loop re-reads the queue after every wakeup, so spurious wakeups are
                    // harmless, and it leaves only when the queue is empty and running is false.
                    while (element == nullptr && state->running) {
                        state->busy = false;
                        state->condition.wait(lock);
                        element = KX_simple_queue_get(state->queue.get());
                    }
                    if (element == nullptr) break;
                    state->busy = true;
                    // The mutex is released during the write, so other threads can queue lines
                    // while a slow DoLogString runs.
                    lock.unlock();
                    logger->DoLogString(element->level, element->text);
                    KX_simple_queue_elem_free(std::move(element));
                    lock.lock();
                }
            });
        } catch (const std::system_error&) {
            return ENOMEM;
        }
        // The writer is installed only once its thread runs; until then, or on failure, lines go
        // straight to DoLogString.
        logger->writer_ = std::move(writer);
        return 0;
    });
}

int KX_Logger_InitConstructor(KX_Logger* logger) {
    if (logger == nullptr) return EINVAL;
    // Resets the shared settings to their construction values; a background writer is left
    // untouched.
    logger->level = 0;
    logger->facilities = KX_LOGGER_ALL_FACILITIES;
    logger->flags = 0;
    logger->source = KX_string::from("KX_Logger");
    logger->formatter = nullptr;
    logger->firstOpenPending = true;
    logger->enabled = true;
    return 0;
}

int KX_Logger_Constructor(std::unique_ptr<KX_Logger>* out) {
    if (out == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        *out = std::make_unique<KX_Logger>();
        return 0;
    });
}

void KX_Logger_SetLevel(KX_Logger* logger, int level) {
    if (logger != nullptr) logger->level = level;
}

void KX_Logger_SetFacilities(KX_Logger* logger, uint32_t mask) {
    if (logger != nullptr) logger->facilities = mask;
}

uint32_t KX_Logger_SetFlags(KX_Logger* logger, uint32_t bits) {
    if (logger == nullptr) return 0;
    // Bits are only ever added, so a call with 0 just reads the current flags.
    logger->flags |= bits;
    return logger->flags;
}

void KX_Logger_SetSource(KX_Logger* logger, const KX_string& text) {
    if (logger != nullptr) KX_string_copy(&logger->source, text);
}

void KX_Logger_SetFormatter(KX_Logger* logger, KX_MsgFormatter* formatter) {
    if (logger != nullptr) logger->formatter = formatter;
}

KX_MsgFormatter* KX_Logger_GetFormatter(const KX_Logger* logger) {
    return logger != nullptr ? logger->formatter : nullptr;
}
