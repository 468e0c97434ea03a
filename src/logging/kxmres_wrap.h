// KxmresWrap: the message-resource handle of the logging facade.
#pragma once

#include <memory>

#include "base/kx_string.h"
#include "logging/kxmres.h"

// Loads the message file. Every failure is fatal: the reason goes to standard error ("Cannot open
// file <path>. Reason: ...") and the process ends with status 255. Returns 0.
int KxmresWrapInit(std::unique_ptr<kxmres_handle>* handle, const KX_string* path);
// Frees the handle.
int KxmresWrapUninit(std::unique_ptr<kxmres_handle>* handle);
// The text of a message with its arguments (a null-terminated array of texts, each inserted
// unchanged). A failed lookup leaves *text empty and returns the lookup's result.
int KxmresWrapGetMessage(const kxmres_handle* handle, KX_string* text, int id,
                         const char* const* args);
