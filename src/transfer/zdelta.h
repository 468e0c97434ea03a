// Our small delta layer with the calling conventions of the zdelta library, over libzstd.
//
// A delta is one zstd frame compressed with the reference as its prefix: what
// `zstd --patch-from=REFERENCE TARGET -o DELTA` writes. The reference is held in memory in a
// zd_mem_buffer; the delta is read and the rebuilt target written in blocks through a
// zd_stream_io, so that memory does not grow with either.
//
// Memory of a rebuild: the reference, plus the decoder's history of the target, which it keeps
// for matches that refer back into the target (the frame's window, but never more than the
// target's announced size), plus about 256 KiB of buffers. The window a frame may ask for is
// limited to 2^ZD_WINDOW_LOG_LIMIT bytes (1 GiB); zstd sizes a --patch-from window to hold the
// larger of reference and target, so deltas between files of up to 1 GiB pass. A frame asking
// for more is refused before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>

// Results, as zdelta (and zlib) number them.
inline constexpr int ZD_OK = 0;
inline constexpr int ZD_ERRNO = -1;         // the delta could not be read or the target written
inline constexpr int ZD_STREAM_ERROR = -2;  // bad arguments
inline constexpr int ZD_DATA_ERROR = -3;    // not a delta of this reference, damaged or cut short
inline constexpr int ZD_MEM_ERROR = -4;     // no memory, or a window above the limit

inline constexpr int ZD_WINDOW_LOG_LIMIT = 30;

// A block of memory on the process heap: its start, the position up to which it is filled, and
// its size.
struct zd_mem_buffer {
    uint8_t* buffer;
    uint8_t* pos;
    size_t size;
};

// Allocates `size` bytes into *buf with the position at the start. 1 on success; 0 when the block
// cannot be had or `size` is 0 (*buf is then empty).
int zd_alloc(zd_mem_buffer* buf, size_t size);
// Releases the block of *buf (if any) and empties the record.
void zd_free(zd_mem_buffer* buf);

// Where a rebuild takes its delta from and puts its target.
class zd_stream_io {
public:
    virtual ~zd_stream_io() = default;
    // Reads up to `capacity` bytes of the delta into `buffer`: the count, 0 at the delta's end, -1
    // after a read error.
    virtual long read_delta(uint8_t* buffer, size_t capacity) = 0;
    // Writes the next `size` bytes of the target; false after a write error.
    virtual bool write_target(const uint8_t* data, size_t size) = 0;

protected:
    zd_stream_io() = default;
    zd_stream_io(const zd_stream_io&) = default;
    zd_stream_io& operator=(const zd_stream_io&) = default;
};

// Rebuilds the target from the `rsize` bytes of `ref` and the delta that `io` reads, handing the
// target to `io` block by block. The delta must be exactly one frame: bytes after it are a data
// error. A failed rebuild may have written part of the target.
int zd_uncompress1(const uint8_t* ref, size_t rsize, zd_stream_io* io);
