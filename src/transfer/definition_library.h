// Checked loading of the product's definition-file libraries ("defupd.so", "zucore.so").
//
// Loading a shared library runs its code at once (its constructors), so a library is loaded only
// when nobody but its owner can have put it there and when it carries the maker's valid
// signature: the library file and its directory must not be writable by group or others, and the
// caller's check must accept the very file that is then loaded.
#pragma once

#include <dlfcn.h>

#include <functional>

#include "base/kx_string.h"
#include "base/kx_unique_handle.h"

// Results of loading, besides 0 and the system's error numbers.
inline constexpr int DOR_ADUATE_ERR_NOT_FOUND = 17;           // the library file does not exist
inline constexpr int DOR_ADUATE_ERR_NOT_READABLE = 120170;    // it cannot be read
inline constexpr int DOR_ADUATE_ERR_ALREADY_CREATED = 70022;  // create on a handle in use
inline constexpr int DOR_ADUATE_ERR_SIGNATURE = 70024;        // it failed the signature check
inline constexpr int DOR_ADUATE_ERR_UNSAFE_LOCATION = 13;     // others may write it or its folder
inline constexpr int DOR_ADUATE_ERR_LOAD = 20019;             // the dynamic loader refused it
inline constexpr int DOR_ADUATE_ERR_SYMBOL = 20015;           // the entry symbol is missing

// The signature check of a library file: true when the file at `path` may be loaded. The engine
// provides it (the maker's signature frame, verified or signed with the second key).
using DorAduateLibraryCheck = std::function<bool(const char* path)>;

using DorAduateLibraryHandle = KX_unique_handle<void*, ::dlclose>;

// A loaded library and its resolved entry point; unloaded when it goes away.
struct DorAduateLibrary {
    DorAduateLibraryHandle handle;
    void* entry = nullptr;
};

// Loads `directory` followed directly by `file_name` (the directory ends with a separator) and
// resolves `symbol` into *library. 0; 17 when the file does not exist; 120170 when it cannot be
// read; 13 when the file or its directory may be written by others than the owner; 70024 when
// `check` refuses it (or there is none); 20019 / 20015 when loading or resolving fails. Nothing
// is loaded on any failure.
int DorAduateLibraryLoad(const KX_string& directory, const char* file_name, const char* symbol,
                         const DorAduateLibraryCheck& check, DorAduateLibrary* library);
