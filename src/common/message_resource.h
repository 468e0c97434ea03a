// A small handle over the message-file reader, for the engine's own message texts.
#pragma once

#include <memory>

#include "logging/kxmres.h"

struct UpdcomKxmres {
    std::unique_ptr<kxmres_handle> reader;
};

// Opens the message file `*file_name` into a new handle in *handle. The reader's result (0 on
// success, the handle is then stored); 556 for null arguments; 557 without memory.
int UpdcomKxmresInit(UpdcomKxmres** handle, char* const* file_name);
// Closes the reader, frees the handle and nulls the reference; 556 for a null handle.
int UpdcomKxmresUninit(UpdcomKxmres** handle);
// The text of message `id` with up to five text arguments (a null-terminated list, may be null),
// as a tchar text in *text (replacing an earlier one). 0; 556 for a null handle or out pointer;
// 588 when the reader fails or gives no text.
int UpdcomKxmresGetMessage(const UpdcomKxmres* handle, char** text, int id,
                           const char* const* args);
