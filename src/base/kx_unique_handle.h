// KX_unique_handle: owns one handle of a C library and closes it exactly once.
//
//   using GzipFile = KX_unique_handle<gzFile, gzclose>;
//   GzipFile file(gzopen(path, "rb"));
//   if (!file) return errno;
//   gzread(file.get(), buffer, size);        // closed when `file` goes out of scope
//
// `Close` is called with the handle when the owner is destroyed or reset, never with `Empty`, the
// value that means "no handle" (nullptr for pointers, -1 for descriptors). Its result is ignored;
// where a failed close matters (a file that was written), take the handle back with release() and
// close it yourself. A library that reports failure with a value other than `Empty` (iconv_open's
// (iconv_t)-1) is checked before its handle is stored. A stream that is a struct rather than a
// pointer (lzma_stream) is owned through its address: KX_unique_handle<lzma_stream*, lzma_end>.
// The common handles of the C library and POSIX have their names below.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

template <typename Handle, auto Close, Handle Empty = Handle{}>
class KX_unique_handle {
public:
    KX_unique_handle() noexcept = default;
    explicit KX_unique_handle(Handle handle) noexcept : handle_(handle) {}
    KX_unique_handle(const KX_unique_handle&) = delete;
    KX_unique_handle& operator=(const KX_unique_handle&) = delete;
    KX_unique_handle(KX_unique_handle&& other) noexcept : handle_(other.release()) {}
    KX_unique_handle& operator=(KX_unique_handle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~KX_unique_handle() { reset(); }

    Handle get() const noexcept { return handle_; }
    bool valid() const noexcept { return handle_ != Empty; }
    explicit operator bool() const noexcept { return valid(); }
    // Gives up ownership without closing.
    Handle release() noexcept { return std::exchange(handle_, Empty); }
    // Closes the handle held, if any, and takes `handle`.
    void reset(Handle handle = Empty) noexcept {
        const Handle old = std::exchange(handle_, handle);
        if (old != Empty) Close(old);
    }

private:
    Handle handle_ = Empty;
};

using KX_unique_fd = KX_unique_handle<int, ::close, -1>;
using KX_unique_file = KX_unique_handle<std::FILE*, std::fclose>;
using KX_unique_dir = KX_unique_handle<DIR*, ::closedir>;
// A block from malloc (strdup, realpath, getline, ...).
using KX_unique_malloc = KX_unique_handle<char*, std::free>;
