// The parsed file-name record.
#include "base/kx_filename.h"

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "base/kx_file_path.h"
#include "base/kx_no_memory.h"

namespace {

constexpr char kSeparator = '/';
// The first byte of this string also marks a directory as absolute in KX_filename_assignv_full_ex,
// and the whole string is compared with the first component when the path is rebuilt.
constexpr std::string_view kHome = "~";

// Replaces the component list by the non-empty pieces of `directory` between '/' bytes.
bool store_components(KX_strarray* dirs, std::string_view directory) {
    KX_dynarray_clear(dirs);
    size_t start = 0;
    while (start < directory.size()) {
        size_t end = directory.find(kSeparator, start);
        if (end == std::string_view::npos) end = directory.size();
        // The end > start test skips the empty pieces left by leading, trailing or repeated '/'
        // bytes, so "//a///b/" stores only "a" and "b".
        if (end > start) {
            const KX_string component = KX_string::from(directory.substr(start, end - start));
            // A non-empty piece that converts to an empty string means memory ran out (see
            // string_of), so parsing stops with false.
            if (component.empty() || !KX_dynarray_add(dirs, component)) return false;
        }
        // Steps past the separator; when no separator was found, end equals the size and the loop
        // ends.
        start = end + 1;
    }
    return true;
}

// The directory part as a std::string: see KX_filename_get_path.
std::string directory_text(const KX_filename* record) {
    std::string text;
    const int32_t count = KX_dynarray_count_get(record->dirs.get());
    // Only a first component equal to "~" counts, so components {"~","x"} rebuild as "~/x/" and
    // not "/~/x/".
    const bool home_first = count > 0 && KX_strarray_item_get(record->dirs.get(), 0) == kHome;
    if (!record->relative && !home_first) text += kSeparator;
    for (int32_t i = 0; i < count; ++i) {
        // Every component gets a trailing '/', so absolute {"usr","bin"} gives "/usr/bin/" and
        // relative {"usr","bin"} gives "usr/bin/".
        text += KX_strarray_item_get_cstr(record->dirs.get(), static_cast<uint32_t>(i));
        text += kSeparator;
    }
    return text;
}

// With has_ext set and an empty extension, as after a trailing dot, the result keeps the dot: name
// "a" gives "a.".
std::string full_name_text(const KX_filename* record) {
    std::string text(record->name.view());
    if (record->has_ext) {
        text += '.';
        text += record->ext.view();
    }
    return text;
}

// A KX_string from text built by the functions above; empty when memory runs out.
KX_string string_of(const std::string& text) { return KX_string::from(text); }

}  // namespace

int KX_filename_make(KX_filename** record, const KX_string& path) {
    if (record == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        // The record reaches *record only after every step succeeds; on an early return the
        // unique_ptr frees it and *record is left untouched.
        auto made = std::make_unique<KX_filename>();
        made->dirs.reset(KX_strarray_make(0));
        if (made->dirs == nullptr) return ENOMEM;
        // An empty path is not split, leaving a relative record with no components and default
        // strings.
        if (!KX_string_is_empty(path) && !KX_filename_assign_simple(made.get(), path)) {
            return ENOMEM;
        }
        *record = made.release();
        return 0;
    });
}

KX_filename* KX_filename_make_copy(const KX_filename* record) {
    if (record == nullptr) return nullptr;
    return KX_guard_no_memory(nullptr, [&]() -> KX_filename* {
        auto made = std::make_unique<KX_filename>();
        made->dirs.reset(KX_dynarray_make_copy(record->dirs.get()));
        if (made->dirs == nullptr) return nullptr;
        made->volume = record->volume;
        made->name = record->name;
        made->ext = record->ext;
        made->relative = record->relative;
        made->has_ext = record->has_ext;
        return made.release();
    });
}

void KX_filename_destroy(KX_filename** record) {
    if (record == nullptr) return;
    // The record is freed when owned leaves scope; a null *record only gets set to null again.
    std::unique_ptr<KX_filename> owned(*record);
    *record = nullptr;
}

bool KX_filename_assign_simple(KX_filename* record, const KX_string& path) {
    if (record == nullptr) return false;
    KX_string volume;
    KX_string directory;
    KX_string name;
    KX_string extension;
    bool has_extension = false;
    // When splitting fails the record is left as it was.
    if (!KX_fn_split_path_ex(path, &volume, &directory, &name, &extension, &has_extension)) {
        return false;
    }
    return KX_filename_assignv_full_ex(record, volume, directory, name, extension, has_extension);
}

bool KX_filename_assign(KX_filename* record, const KX_string& directory, const KX_string& file) {
    if (record == nullptr || directory.is_null() || file.is_null()) return false;
    KX_string path = directory;
    // The '/' is added only after a non-empty directory, so an empty directory makes the path just
    // the file.
    if (!path.empty() && !KX_fn_add_path_separator(&path)) return false;
    if (!KX_string_append(&path, file)) return false;
    return KX_filename_assign_simple(record, path);
}

bool KX_filename_assign_full(KX_filename* record, const KX_string& directory,
                             const KX_string& name, const KX_string& extension) {
    return KX_filename_assignv_full_ex(record, KX_EMPTY_STRING, directory, name, extension,
                                       !KX_string_is_empty(extension));
}

bool KX_filename_assignv_full(KX_filename* record, const KX_string& volume,
                              const KX_string& directory, const KX_string& name,
                              const KX_string& extension) {
    return KX_filename_assignv_full_ex(record, volume, directory, name, extension,
                                       !KX_string_is_empty(extension));
}

bool KX_filename_assignv_full_ex(KX_filename* record, const KX_string& volume,
                                 const KX_string& directory, const KX_string& name,
                                 const KX_string& extension, bool has_extension) {
    if (record == nullptr || record->dirs == nullptr || volume.is_null() || directory.is_null() ||
        name.is_null() || extension.is_null()) {
        return false;
    }
    const std::string_view dir = directory.view();
    // Example: "" and "a/b" make the record relative, while "/a" and "~/a" make it absolute, since
    // only the first byte is tested.
    record->relative = dir.empty() || (dir.front() != kSeparator && dir.front() != kHome[0]);
    if (!store_components(record->dirs.get(), dir)) return false;
    record->volume = KX_string_make_copy(volume);
    record->name = KX_string_make_copy(name);
    record->ext = KX_string_make_copy(extension);
    record->has_ext = has_extension;
    return true;
}

KX_string KX_filename_get_name(const KX_filename* record) {
    return record == nullptr ? KX_string() : KX_string_make_copy(record->name);
}

KX_string KX_filename_get_ext(const KX_filename* record) {
    return record == nullptr ? KX_string() : KX_string_make_copy(record->ext);
}

KX_string KX_filename_get_full_name(const KX_filename* record) {
    if (record == nullptr) return KX_string();
    if (!record->has_ext) return KX_string_make_copy(record->name);
    // Without an extension the stored name is copied as it is, without building a temporary
    // std::string.
    return KX_guard_no_memory(KX_string(), [&] { return string_of(full_name_text(record)); });
}

KX_string KX_filename_get_path(const KX_filename* record) {
    if (record == nullptr) return KX_string();
    return KX_guard_no_memory(KX_string(), [&] { return string_of(directory_text(record)); });
}

KX_string KX_filename_get_full_path(const KX_filename* record) {
    if (record == nullptr) return KX_string();
    return KX_guard_no_memory(
        KX_string(), [&] { return string_of(directory_text(record) + full_name_text(record)); });
}

int32_t KX_filename_get_dir_count(const KX_filename* record) {
    return record == nullptr ? -1 : KX_dynarray_count_get(record->dirs.get());
}

bool KX_filename_remove_dir(KX_filename* record, uint32_t i) {
    // Comparing in int64_t keeps a large i from wrapping: with 2 components both i = 2 and i =
    // 4000000000 give false.
    if (record == nullptr || KX_filename_get_dir_count(record) <= static_cast<int64_t>(i)) {
        return false;
    }
    KX_dynarray_removeat(record->dirs.get(), i);
    return true;
}
