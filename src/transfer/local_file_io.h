// The local files that the archive and patch managers read and write: opening, whole-block reads
// that survive interruptions and short transfers (writes go through KX_write_all), closing, and
// the logged form of a failure.
#pragma once

#include <cstddef>

#include "base/kx_unique_handle.h"
#include "common/update_log_sink.h"

// Opens `path` for reading. On failure the handle is empty and errno tells why.
KX_unique_fd OpenLocalFileForReading(const char* path);

// Opens `path` for writing: created with permissions 0600 when new, truncated when it exists. On
// failure the handle is empty and errno tells why.
KX_unique_fd CreateLocalFileForWriting(const char* path);

// Reads until `size` bytes arrived or the file ended; *got receives the count. 0 or the errno
// value of a failed read (the bytes read before it are counted).
int ReadLocalFile(int fd, void* buffer, size_t size, size_t* got);


// Closes a file that was written, so that a failure of the last write-back is seen. 0 or errno.
int CloseLocalFile(KX_unique_fd* file);

// Logs message `message_id` (0 open, 1 read, 2 write) at the error level with `code`, the path and
// the system's text for `error`.
void LogLocalFileError(const UpdateLogSink& log, int code, int message_id, const char* path,
                       int error);
