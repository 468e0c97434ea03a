// Calls into the product's definition-file libraries: a context of the definitions-update
// plug-in "defupd.so" with its update list, and the merge through the engine core "zucore.so".
//
// Each library is loaded through DorAduateLibraryLoad (checked first) and unloaded when its work
// is done. None of these functions logs: the engine turns their results into messages
// (DorAduateErrorToMsgId). Results are 0, 22 for null or empty arguments, the loading results of
// definition_library.h, 70022, or the libraries' own error codes passed through.
#pragma once

#include <memory>

#include "base/kx_string.h"
#include "transfer/definition_library.h"
#include "transfer/definition_records.h"

// A loaded plug-in with its context.
struct DorAduatePlugin {
    DorAduateLibrary library;
    void* context = nullptr;    // from the create command
    KX_string directory;        // the library directory, with a trailing separator
};

// The caller's slot for a plug-in: empty until DorAduateCreate fills it.
using DorAduateHandle = std::unique_ptr<DorAduatePlugin>;

// Loads "defupd.so" from `library_dir` (checked with `check`) and creates a context for the
// definition files of `target_dir`; `information`, when given, receives the plug-in's 72-byte
// information block. 22 when the handle, the file list or the check is missing or a directory is
// empty; 70022 when the handle already holds a plug-in (which is left alone). Any later failure
// destroys what was made and empties the handle.
int DorAduateCreate(DorAduateHandle* handle, uint8_t* information, DorAduateFileNode* files,
                    VdfAttributeNode* attributes, const char* library_dir, const char* target_dir,
                    const DorAduateLibraryCheck& check);
// Destroys the context (command 4098, whose result is returned) when there is one, unloads the
// library and empties the handle. 22 for a null or empty handle.
int DorAduateDestroy(DorAduateHandle* handle);

// Asks the plug-in for the files to update (command 4099): afterwards request->files holds them.
// 22 when the plug-in or the request is null.
int DorAduateListGet(DorAduatePlugin* plugin, uint32_t flags, DorAduateUpdateListRequest* request);
// Lets the plug-in free the update list of `request` (command 4100); call it before destroying
// the plug-in. 22 when the plug-in or the request is null.
int DorAduateListRelease(DorAduatePlugin* plugin, DorAduateUpdateListRequest* request);
// True when `name` is exactly one of the names of the update list.
bool DorAduateListContains(const DorAduateUpdateListRequest& request, const char* name);
// Passes `text` to the plug-in (command 4101). 22 for a null argument or an empty text.
int DorAduateInfoGet(DorAduatePlugin* plugin, const char* text, DorAduateInfoRequest* request);

// Loads "zucore.so" from `engine_dir` (which ends with a separator) and merges the definition
// files of `definitions_dir`: command 1, then command 6 for the handle it gave, even when command
// 1 failed. The first failing command's result, or 0. 22 when a directory is empty or there is no
// check.
int DorAduateMerge(const char* engine_dir, const char* definitions_dir,
                   const DorAduateLibraryCheck& check);

// The message identifier that tells why a plug-in could not be created.
int DorAduateErrorToMsgId(int error);
