// The archive manager: turns a downloaded compressed update file into the plain file beside it.
//
// Two forms are known, told apart by the end of the source's name (exact case, no dot needed):
// - "gz": a gzip stream (RFC 1952), read with zlib's gzip file functions; several members make one
//   output, and a file without the gzip header is copied as it is;
// - "lz": a filter byte (1, the x86 branch-call filter), the LZMA properties byte, the dictionary
//   size (4 bytes, little-endian), the uncompressed size (8 bytes, little-endian; all 0xFF means
//   unknown, the stream then ends with its end marker) and the raw LZMA stream of the filtered
//   data. liblzma decodes it with the raw filter chain x86 + LZMA1 (end marker allowed).
//
// The front makes each back end when it first needs it and keeps it for its life. Output is
// written block by block as it is decoded: memory does not grow with the file. The gzip back end
// works in 16 KiB blocks; the LZMA back end keeps a 128 KiB input and a 128 KiB output buffer and
// allocates only the decoder's dictionary per file, at most the dictionary size of the header or
// the announced size, whichever is smaller (see UPDATE_ARCHIVE_LZMA_DICTIONARY_LIMIT).
//
// Every function returns 0 or an engine code (common/update_codes.h); failures are sent to the log
// callback at the error level with the settings' logContext. A failed uncompress leaves the
// destination as far as it was written; the caller's digest check rejects it.
#pragma once

#include <cstdint>

#include "base/kx_string.h"
#include "common/update_records.h"

// The largest LZMA dictionary the manager allocates: 64 MiB, the dictionary of the largest preset
// of the common LZMA encoders. A header asking for more, for a file that is larger than the limit
// or of unknown size, is refused with 504 before anything is allocated.
inline constexpr uint32_t UPDATE_ARCHIVE_LZMA_DICTIONARY_LIMIT = uint32_t{64} << 20;

// Result of the LZMA back end for damaged data, a stream shorter than its announced size, or a
// block that cannot be written (read and write failures are logged with 503).
inline constexpr int UPDATE_ARCHIVE_LZMA_DATA_ERROR = 1;

struct UpdateArchiveManager;
struct UpdateArchiveManagerZlib;
struct UpdateArchiveManager7z;

// ---------------------------------------------------------------------------------------------
// Front.

// Creates a manager without back ends in *out. Only the settings' logContext is read (when a back
// end is made), so `settings` must outlive the manager.
// 556 when `out` or `settings` is null; 557 without memory.
int UpdateArchiveManagerInit(UpdateArchiveManager** out, const UpdateData* settings,
                             UpdateLogCallback log);

// Uncompresses `source` into `destination` (created with permissions 0600 or truncated).
// 556 for a null manager or an empty path; 506 (message 14) for a source whose name ends neither in
// "gz" nor in "lz"; else the back end's result.
int UpdateArchiveManagerUncompress(UpdateArchiveManager* manager, const KX_string& source,
                                   const KX_string& destination);

// Releases the manager and its back ends and sets *manager to null. 556 for a null reference or
// manager.
int UpdateArchiveManagerUninit(UpdateArchiveManager** manager);

// ---------------------------------------------------------------------------------------------
// Back ends. Init and Uninit follow the front's rules; Uncompress checks its arguments the same way.

// gzip. Results: 505 when the source or destination cannot be opened, on a read error or damaged
// data, a write error or a truncated stream (message 0, 1 or 2 with the path and the reason, then
// message 13; a truncated stream logs message 13 alone).
int UpdateArchiveManagerZlibInit(UpdateArchiveManagerZlib** out, const UpdateData* settings,
                                 UpdateLogCallback log);
int UpdateArchiveManagerZlibUncompress(UpdateArchiveManagerZlib* manager, const KX_string& source,
                                       const KX_string& destination);
int UpdateArchiveManagerZlibUninit(UpdateArchiveManagerZlib** manager);

// "lz". Results: 503 when the source or destination cannot be opened (message 0 with the path and
// the reason, then message 11); 504 (message 12) for a header that cannot be read, a filter byte
// other than 1, properties that the decoder does not take (above 224, or literal context and
// position bits above 4 together) or a dictionary above the limit; 1 for damaged data or a stream
// shorter than its size (message 12 with code 1), or a read or write failure inside decoding
// (message 1 or 2 with code 503, the path and the reason); 557 without memory.
int UpdateArchiveManager7zInit(UpdateArchiveManager7z** out, const UpdateData* settings,
                               UpdateLogCallback log);
int UpdateArchiveManager7zUncompress(UpdateArchiveManager7z* manager, const KX_string& source,
                                     const KX_string& destination);
int UpdateArchiveManager7zUninit(UpdateArchiveManager7z** manager);
