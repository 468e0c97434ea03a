// The local file a download writes: created or truncated, owner read and write only when new, with
// an optional write buffer of the manager's buffer size.
#pragma once

#include <cstddef>
#include <vector>

#include "base/kx_unique_handle.h"

class DownloadDestination {
  public:
    DownloadDestination() = default;
    DownloadDestination(const DownloadDestination&) = delete;
    DownloadDestination& operator=(const DownloadDestination&) = delete;
    // Closing without Close() drops what is still buffered: the download failed anyway.
    ~DownloadDestination() = default;

    // Opens `path` for writing (create, truncate, permissions 0600 for a new file). With a
    // buffer size above 0, writes are gathered into blocks of that size. 0 or the errno value.
    int Open(const char* path, size_t buffer_size);
    bool IsOpen() const { return fd_.valid(); }
    // Writes the whole block (through the buffer when there is one). 0 or the errno value.
    int Write(const char* data, size_t size);
    // Empties the file and the buffer, so that writing starts afresh. 0 or the errno value.
    int Restart();
    // Writes what is buffered and closes the file. 0 or the errno value of the first failure.
    int Close();

  private:
    int Flush();

    KX_unique_fd fd_;
    std::vector<char> buffer_;
    size_t buffered_ = 0;
};
