// The archive manager's gzip back end: zlib's gzip reader, 16 KiB at a time into the destination.
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "base/kx_unique_handle.h"
#include "base/kx_write_all.h"
#include "transfer/archive_manager.h"
#include "transfer/local_file_io.h"

namespace {

constexpr size_t kGzipBlockSize = 16384;
// zlib reads the compressed file in blocks of this size (its default is 8 KiB).
constexpr unsigned kGzipReadBufferSize = 65536;

// A stream that was read to its end is closed with its result looked at (a truncated stream).
using GzipFile = KX_unique_handle<gzFile, gzclose>;

}  // namespace

struct UpdateArchiveManagerZlib {
    explicit UpdateArchiveManagerZlib(const UpdateLogSink& sink) : log(sink) {}

    // Logs the failure of one step (message 0, 1 or 2 with the path and the reason), then 13.
    int Fail(int message_id, const char* path, const char* reason) const {
        log.log(UPDATE_LOG_ERROR, UPDATE_ERR_ZLIB, message_id, {path, reason});
        return FailStream();
    }
    int Fail(int message_id, const char* path, int error) const {
        LogLocalFileError(log, UPDATE_ERR_ZLIB, message_id, path, error);
        return FailStream();
    }
    int FailStream() const {
        log.log(UPDATE_LOG_ERROR, UPDATE_ERR_ZLIB, 13);
        return UPDATE_ERR_ZLIB;
    }

    UpdateLogSink log;
    std::array<uint8_t, kGzipBlockSize> block;
};

namespace {

// zlib's text for a failed read: the system's for a file error, else its own account of the data.
int FailRead(const UpdateArchiveManagerZlib* manager, gzFile file, const char* path) {
    int zlib_error = Z_OK;
    const char* text = gzerror(file, &zlib_error);
    if (zlib_error == Z_ERRNO) return manager->Fail(1, path, errno);
    return manager->Fail(1, path, text);
}

// Copies the uncompressed stream of `source` to `destination` until it ends, then closes both:
// the destination first, then the stream, whose close tells a stream that was cut short.
int CopyStream(UpdateArchiveManagerZlib* manager, GzipFile source, KX_unique_fd destination,
               const char* source_path, const char* destination_path) {
    for (;;) {
        const int count = gzread(source.get(), manager->block.data(), kGzipBlockSize);
        if (count < 0) return FailRead(manager, source.get(), source_path);
        if (count == 0) break;
        const int error =
            KX_write_all(destination.get(), manager->block.data(), static_cast<size_t>(count));
        if (error != 0) return manager->Fail(2, destination_path, error);
    }
    const int closed = CloseLocalFile(&destination);
    if (closed != 0) return manager->Fail(2, destination_path, closed);
    if (gzclose(source.release()) != Z_OK) return manager->FailStream();
    return UPDATE_OK;
}

}  // namespace

int UpdateArchiveManagerZlibInit(UpdateArchiveManagerZlib** out, const UpdateData* settings,
                                 UpdateLogCallback log) {
    if (out == nullptr || settings == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] {
        *out = std::make_unique<UpdateArchiveManagerZlib>(UpdateLogSink(log, settings->logContext))
                   .release();
        return UPDATE_OK;
    });
}

int UpdateArchiveManagerZlibUncompress(UpdateArchiveManagerZlib* manager, const KX_string& source,
                                       const KX_string& destination) {
    if (manager == nullptr || source.empty() || destination.empty()) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    errno = 0;
    GzipFile input(gzopen(source.c_str(), "rb"));
    if (!input) return manager->Fail(0, source.c_str(), errno != 0 ? errno : ENOMEM);
    gzbuffer(input.get(), kGzipReadBufferSize);
    KX_unique_fd output = CreateLocalFileForWriting(destination.c_str());
    if (!output.valid()) return manager->Fail(0, destination.c_str(), errno);
    return CopyStream(manager, std::move(input), std::move(output), source.c_str(),
                      destination.c_str());
}

int UpdateArchiveManagerZlibUninit(UpdateArchiveManagerZlib** manager) {
    if (manager == nullptr || *manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    std::unique_ptr<UpdateArchiveManagerZlib> owned(*manager);
    *manager = nullptr;
    return UPDATE_OK;
}
