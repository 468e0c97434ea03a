/*
 * Wraps the message-file reader in a heap handle. Init opens the file into a new handle and gives
 * it to the caller only when the reader succeeds. GetMessage formats one message with up to five
 * text arguments and copies the result into a caller text. Uninit closes the reader and frees the
 * handle.
 */
#include "common/message_resource.h"

#include <new>

#include "base/kx_no_memory.h"
#include "common/text_util.h"
#include "common/update_codes.h"

namespace {
constexpr int kMaxArguments = 5;
}

int UpdcomKxmresInit(UpdcomKxmres** handle, char* const* file_name) {
    if (handle == nullptr || file_name == nullptr || *file_name == nullptr) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    std::unique_ptr<UpdcomKxmres> made =
        KX_guard_no_memory(nullptr, [] { return std::make_unique<UpdcomKxmres>(); });
    if (!made) return UPDATE_ERR_NO_MEMORY;
    const int result = kxmres_initA_mf(*file_name, &made->reader);
    // On a reader failure `made` still owns the handle and frees it on return, so *handle is left
    // as it was.
    if (result == 0) *handle = made.release();
    return result;
}

int UpdcomKxmresUninit(UpdcomKxmres** handle) {
    if (handle == nullptr || *handle == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    // Ownership is taken first so the handle is freed on return, after the reader cleanup below
    // has run.
    std::unique_ptr<UpdcomKxmres> owned(*handle);
    *handle = nullptr;
    if (owned->reader) kxmres_cleanupA_mf(&owned->reader);
    return UPDATE_OK;
}

int UpdcomKxmresGetMessage(const UpdcomKxmres* handle, char** text, int id,
                           const char* const* args) {
    if (handle == nullptr || text == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    const char* a[kMaxArguments] = {};
    int count = 0;
    // Copying stops at the first null entry, after five entries, or at once when `args` is null;
    // entries past the fifth are not passed.
    while (args != nullptr && count < kMaxArguments && args[count] != nullptr) {
        a[count] = args[count];
        ++count;
    }
    // Every argument goes in as a text; unused slots are never read by the reader.
    char* message = nullptr;
    const int result = kxmres_getMessageA_mf(
        handle->reader.get(), id, count, &message, 0, KXMRES_ARG_STRING, a[0], KXMRES_ARG_STRING,
        a[1], KXMRES_ARG_STRING, a[2], KXMRES_ARG_STRING, a[3], KXMRES_ARG_STRING, a[4]);
    // A count mismatch from the reader is accepted as long as it produced a text. Any other
    // nonzero result, or no text, gives 588, and a text that was produced is freed.
    if ((result != 0 && result != KXMRES_ARG_COUNT_MISMATCH) || message == nullptr) {
        if (message != nullptr) kxmres_free(message);
        return UPDATE_ERR_MESSAGE_NOT_FOUND;
    }
    // The copy's own result is returned; the reader's buffer is freed whether or not copying
    // succeeded.
    const int copied = UpdcomUtilsTcharCopy(text, message);
    kxmres_free(message);
    return copied;
}
