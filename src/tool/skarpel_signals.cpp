// The interrupt handler.
#include "tool/skarpel_signals.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "logging/kxmres_wrap.h"
#include "logging/logger_wrap.h"
#include "tool/skarpel_data.h"

namespace {

constexpr int kMessageInterrupted = 2032;

// "\n" + the text of message 2032 + "\n", prepared before the handler is installed: the handler
// may not allocate, look messages up or use stdio.
char g_interruptText[512];
size_t g_interruptLength = 0;

void prepare_interrupt_text() {
    KX_string text;
    KxmresWrapGetMessage(loggerWrapCtx.messageResource.get(), &text, kMessageInterrupted, nullptr);
    const size_t room = sizeof g_interruptText - 3;
    const size_t length = std::min<size_t>(text.size(), room);
    g_interruptText[0] = '\n';
    std::memcpy(g_interruptText + 1, text.c_str(), length);
    g_interruptText[length + 1] = '\n';
    g_interruptText[length + 2] = '\0';
    g_interruptLength = length + 2;
}

}  // namespace

void SkarpelSignalHandler(int) {
    const int saved_errno = errno;
    globalSkarpelCtx.interrupted = 1;
    size_t written = 0;
    while (written < g_interruptLength) {
        const ssize_t result =
            ::write(STDOUT_FILENO, g_interruptText + written, g_interruptLength - written);
        if (result <= 0) break;
        written += static_cast<size_t>(result);
    }
    errno = saved_errno;
}

int SkarpelRegisterSignalHandlers() {
    prepare_interrupt_text();
    struct sigaction action {};
    action.sa_handler = SkarpelSignalHandler;
    sigemptyset(&action.sa_mask);
    // One-shot: a second signal finds the default action and ends the process.
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    for (const int signal_number : {SIGINT, SIGTERM}) {
        if (::sigaction(signal_number, &action, nullptr) != 0) return errno;
    }
    return 0;
}
