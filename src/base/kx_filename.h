// KX_filename: a path parsed into directory components, name and extension.
//
// A record is absolute when its directory started with '/' or '~'. The directory part is
// rebuilt from the components: "/usr/bin/" for an absolute record, "usr/bin/" for a relative
// one, and "~/x/" when the first component is "~".
#pragma once

#include <cstdint>

#include "base/kx_strarray.h"
#include "base/kx_string.h"

struct KX_filename {
    KX_string volume;      // always empty on this platform
    KX_strarray_ptr dirs;  // directory components, without separators
    KX_string name;
    KX_string ext;         // without the dot
    uint8_t relative = 1;
    uint8_t has_ext = 0;   // set also for a trailing dot, whose extension is empty
};

// A new record into *record; a non-empty path is split as by KX_filename_assign_simple.
// 0; 22 for a null address; 12 when memory runs out.
int KX_filename_make(KX_filename** record, const KX_string& path);
// A new record with the same parts (strings shared, component list copied); null on failure.
KX_filename* KX_filename_make_copy(const KX_filename* record);
// Frees the record and sets *record to null.
void KX_filename_destroy(KX_filename** record);

// Splits a path (KX_fn_split_path_ex) and stores its parts.
bool KX_filename_assign_simple(KX_filename* record, const KX_string& path);
// The directory gives the components (a '/' is put between it and the file when missing; an
// empty directory adds none), the file gives the rest of the path, name and extension.
bool KX_filename_assign(KX_filename* record, const KX_string& directory, const KX_string& file);
// Stores the parts; the record has an extension when extension is not empty.
bool KX_filename_assign_full(KX_filename* record, const KX_string& directory,
                             const KX_string& name, const KX_string& extension);
bool KX_filename_assignv_full(KX_filename* record, const KX_string& volume,
                              const KX_string& directory, const KX_string& name,
                              const KX_string& extension);
// Stores the parts. An empty directory makes the record relative; otherwise it is relative
// unless the directory starts with '/' or '~', and it is cut at every '/' into its non-empty
// components ("//a///b/" gives "a" and "b").
bool KX_filename_assignv_full_ex(KX_filename* record, const KX_string& volume,
                                 const KX_string& directory, const KX_string& name,
                                 const KX_string& extension, bool has_extension);

// Shared copies of name and extension; KX_EMPTY_STRING for a null record.
KX_string KX_filename_get_name(const KX_filename* record);
KX_string KX_filename_get_ext(const KX_filename* record);
// Name, plus '.' and the extension when the record has one.
KX_string KX_filename_get_full_name(const KX_filename* record);
// The directory part with a trailing '/' (empty for a relative record without components).
KX_string KX_filename_get_path(const KX_filename* record);
// Directory part followed by the full name.
KX_string KX_filename_get_full_path(const KX_filename* record);
// Number of directory components; -1 for a null record.
int32_t KX_filename_get_dir_count(const KX_filename* record);
// Removes component i; false when there is none.
bool KX_filename_remove_dir(KX_filename* record, uint32_t i);
