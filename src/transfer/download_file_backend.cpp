// The local-file back end: copies a file from an update server that is a local or mounted
// directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "base/kx_unique_handle.h"
#include "common/update_codes.h"
#include "transfer/download_backend.h"
#include "transfer/download_destination.h"

namespace {

// Reads until `size` bytes are in or the file ends. The count read, or -1 with errno set.
ssize_t ReadFull(int fd, char* data, size_t size) {
    // A single read may return less than was asked for, so the loop keeps reading until the buffer
    // is full.
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0) {
            // A read interrupted by a signal is simply repeated.
            if (errno == EINTR) continue;
            return -1;
        }
        // End of file: the bytes read so far are returned, which may be fewer than asked for or 0.
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// True when `destination` names the file that `source_fd` has open (also through another link).
bool IsSameFile(int source_fd, const char* destination) {
    struct stat source_stat {};
    struct stat destination_stat {};
    // If the destination does not exist yet, stat() fails and the copy goes ahead, creating the
    // file.
    if (::fstat(source_fd, &source_stat) != 0 || ::stat(destination, &destination_stat) != 0) {
        return false;
    }
    return source_stat.st_dev == destination_stat.st_dev &&
           source_stat.st_ino == destination_stat.st_ino;
}

}  // namespace

// Copies the source with plain reads and writes. It ignores the progress record, the flags and the
// connect address.
struct UpdateDownloadManagerFile final : DownloadBackend {
    explicit UpdateDownloadManagerFile(const DownloadBackendContext& backend_context)
        : context(backend_context) {}

    int Download(const KX_string& source, const KX_string& destination,
                 UpdateDownloadProgress* progress, uint32_t flags,
                 const KX_string& connect_address) override;

    DownloadBackendContext context;
    // The read buffer is kept across downloads and resized to the configured size for each one.
    std::vector<char> buffer;
};

int UpdateDownloadManagerFile::Download(const KX_string& source, const KX_string& destination,
                                        UpdateDownloadProgress*, uint32_t, const KX_string&) {
    const KX_string shown_source = DownloadShownSource(source);
    const KX_unique_fd input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!input.valid()) {
        return context.Fail(UPDATE_ERR_LOCAL_TRANSFER, 0,
                            {shown_source.c_str(), DownloadErrorText(errno).c_str()});
    }
    // Opening the destination truncates it: a copy onto the source itself would empty the
    // source and still report success.
    if (IsSameFile(input.get(), destination.c_str())) {
        return context.Fail(UPDATE_ERR_LOCAL_TRANSFER, 0,
                            {destination.c_str(), "the destination is the source file itself"});
    }
    DownloadDestination output;
    // A buffer size of 0 makes each Write go straight to the file, since the read buffer already
    // gathers data into blocks.
    if (const int status = output.Open(destination.c_str(), 0); status != 0) {
        return context.Fail(UPDATE_ERR_LOCAL_TRANSFER, 0,
                            {destination.c_str(), DownloadErrorText(status).c_str()});
    }
    buffer.resize(static_cast<size_t>(context.settings->downloadBufferSize));
    for (;;) {
        // Each read fills the whole buffer unless the file ends first.
        const ssize_t got = ReadFull(input.get(), buffer.data(), buffer.size());
        if (got < 0) {
            return context.Fail(UPDATE_ERR_LOCAL_TRANSFER, 1,
                                {shown_source.c_str(), DownloadErrorText(errno).c_str()});
        }
        const auto size = static_cast<size_t>(got);
        // A cancel returns without logging a message and leaves the partly written destination in
        // place.
        if (context.ChunkCancels(static_cast<uint32_t>(size))) return UPDATE_ERR_CANCELLED;
        if (const int status = output.Write(buffer.data(), size); status != 0) {
            return context.Fail(UPDATE_ERR_LOCAL_TRANSFER, 2,
                                {destination.c_str(), DownloadErrorText(status).c_str()});
        }
        // With a 4096-byte buffer, a 10000-byte file is read as 4096, 4096 and 1808 bytes, and the
        // loop stops after the third read. An 8192-byte file needs a third read that returns 0,
        // which still passes through the chunk callback and Write(0) before the loop stops.
        if (size < buffer.size()) break;  // the end of the file
    }
    // Only Close shows whether the last writes reached the file, so its result is checked like a
    // write failure.
    if (const int status = output.Close(); status != 0) {
        return context.Fail(UPDATE_ERR_LOCAL_TRANSFER, 2,
                            {destination.c_str(), DownloadErrorText(status).c_str()});
    }
    return UPDATE_OK;
}

DownloadBackend* AsDownloadBackend(UpdateDownloadManagerFile* manager) {
    return manager;
}

int UpdateDownloadManagerFileInit(UpdateDownloadManagerFile** out, const UpdateData* settings,
                                  UpdateLogCallback log, UpdateDownloadChunkCallback chunk,
                                  UpdateDownloadClient* client) {
    return DownloadBackendInit(out, settings, log, chunk, client);
}

int UpdateDownloadManagerFileDownload(UpdateDownloadManagerFile* manager, const KX_string& source,
                                      const KX_string& destination,
                                      UpdateDownloadProgress* progress, uint32_t flags) {
    // This back end has no connect address, so an empty one is passed.
    return DownloadBackendDownload(manager, source, destination, progress, flags, KX_EMPTY_STRING);
}

int UpdateDownloadManagerFileUninit(UpdateDownloadManagerFile** manager) {
    return DownloadBackendUninit(manager);
}
