// The archive manager's LZMA back end: opens the files and hands them to the decoder.
#include <cerrno>
#include <memory>

#include "transfer/archive_lzma_decoder.h"
#include "transfer/local_file_io.h"

namespace {

// Logs the system reason for the file with message 0, then message 11 for the archive as a whole;
// both open failures of Uncompress end here.
int FailOpen(const UpdateArchiveManager7z* manager, const char* path, int error) {
    LogLocalFileError(manager->log, UPDATE_ERR_ARCHIVE_IO, 0, path, error);
    manager->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_ARCHIVE_IO, 11);
    return UPDATE_ERR_ARCHIVE_IO;
}

}  // namespace

int UpdateArchiveManager7zInit(UpdateArchiveManager7z** out, const UpdateData* settings,
                               UpdateLogCallback log) {
    if (out == nullptr || settings == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] {
        *out = std::make_unique<UpdateArchiveManager7z>(UpdateLogSink(log, settings->logContext))
                   .release();
        return UPDATE_OK;
    });
}

int UpdateArchiveManager7zUncompress(UpdateArchiveManager7z* manager, const KX_string& source,
                                     const KX_string& destination) {
    if (manager == nullptr || source.empty() || destination.empty()) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    const KX_unique_fd input = OpenLocalFileForReading(source.c_str());
    // errno is read right after the failed open, before another call can change it.
    if (!input.valid()) return FailOpen(manager, source.c_str(), errno);
    KX_unique_fd output = CreateLocalFileForWriting(destination.c_str());
    if (!output.valid()) return FailOpen(manager, destination.c_str(), errno);

    const LzmaFile destination_file{output.get(), destination.c_str()};
    // Passing true selects the filtered form, which starts with a filter byte before the header
    // and the stream.
    const int result = Decode(manager, {input.get(), source.c_str()}, destination_file, true);
    // The output is closed whatever decoding returned, so the descriptor is released on failure
    // too.
    const int closed = CloseLocalFile(&output);
    // A close failure is reported only when decoding succeeded; after a decoding failure,
    // decoding's own result is returned instead.
    if (closed != 0 && result == UPDATE_OK) {
        LogLocalFileError(manager->log, UPDATE_ERR_ARCHIVE_IO, 2, destination.c_str(), closed);
        return UPDATE_ARCHIVE_LZMA_DATA_ERROR;
    }
    return result;
}

int UpdateArchiveManager7zUninit(UpdateArchiveManager7z** manager) {
    if (manager == nullptr || *manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    std::unique_ptr<UpdateArchiveManager7z> owned(*manager);
    *manager = nullptr;
    return UPDATE_OK;
}
