// The patch manager's back end: reads the reference into memory and streams the delta through
// the delta layer into a temporary file that becomes the target once it is complete.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/kx_write_all.h"
#include "transfer/local_file_io.h"
#include "transfer/patch_manager.h"
#include "transfer/zdelta.h"

struct UpdatePatchManagerZdelta {
    explicit UpdatePatchManagerZdelta(const UpdateLogSink& sink) : log(sink) {}

    int Fail() const {
        log.log(UPDATE_LOG_ERROR, UPDATE_ERR_PATCH_APPLY, 55);
        return UPDATE_ERR_PATCH_APPLY;
    }
    // Message 0, 1 or 2 for `path` with the system's text for `error`, then 55.
    int FailFile(int message_id, const char* path, int error) const {
        LogLocalFileError(log, UPDATE_ERR_PATCH_APPLY, message_id, path, error);
        return Fail();
    }

    UpdateLogSink log;
};

namespace {

// A zd_mem_buffer record with an owner that releases its block.
struct MemoryBuffer {
    size_t filled() const { return static_cast<size_t>(record.pos - record.buffer); }

    zd_mem_buffer record{nullptr, nullptr, 0};
    KX_unique_handle<zd_mem_buffer*, zd_free> owner{&record};
};

// Opens `path` and tells its size; 0 or the engine code (logged). An empty file cannot be used.
int OpenSized(const UpdatePatchManagerZdelta* manager, const char* path, KX_unique_fd* file,
              size_t* size) {
    *file = OpenLocalFileForReading(path);
    if (!file->valid()) return manager->FailFile(0, path, errno);
    struct stat status {};
    if (::fstat(file->get(), &status) != 0 || status.st_size <= 0) return manager->Fail();
    *size = static_cast<size_t>(status.st_size);
    return UPDATE_OK;
}

// Reads the whole file into a block of its size.
int ReadWholeFile(const UpdatePatchManagerZdelta* manager, const char* path, MemoryBuffer* buffer) {
    KX_unique_fd file;
    size_t size = 0;
    const int opened = OpenSized(manager, path, &file, &size);
    if (opened != UPDATE_OK) return opened;
    if (zd_alloc(&buffer->record, size) == 0) return manager->Fail();
    size_t got = 0;
    const int error = ReadLocalFile(file.get(), buffer->record.buffer, size, &got);
    if (error != 0) return manager->FailFile(1, path, error);
    buffer->record.pos += got;
    return UPDATE_OK;
}

// The target under construction: a temporary file beside it, removed unless it was put in place.
class TargetFile {
public:
    explicit TargetFile(const KX_string& target)
        : target_(target.c_str()), temporary_(target_ + ".XXXXXX") {}
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;
    ~TargetFile() {
        file_.reset();
        if (created_) std::remove(temporary_.c_str());
    }

    // 0 or errno.
    int Create() {
        file_ = KX_unique_fd(::mkostemp(temporary_.data(), O_CLOEXEC));
        if (!file_.valid()) return errno;
        created_ = true;
        return 0;
    }
    int fd() const { return file_.get(); }
    const char* path() const { return target_.c_str(); }

    // Closes the complete file and renames it to the target's name. 0 or errno.
    int PutInPlace() {
        const int closed = CloseLocalFile(&file_);
        if (closed != 0) return closed;
        if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return errno;
        created_ = false;
        return 0;
    }

private:
    std::string target_;
    std::string temporary_;
    KX_unique_fd file_;
    bool created_ = false;
};

// Reads the delta from its file and writes the target into its file; failures are logged here,
// where the path is known, with message 1 or 2.
class FileStreams : public zd_stream_io {
public:
    FileStreams(const UpdatePatchManagerZdelta* manager, const KX_unique_fd& delta,
                const char* delta_path, const TargetFile& target)
        : manager_(manager), delta_(delta), delta_path_(delta_path), target_(target) {}

    long read_delta(uint8_t* buffer, size_t capacity) override {
        size_t got = 0;
        const int error = ReadLocalFile(delta_.get(), buffer, capacity, &got);
        if (error == 0) return static_cast<long>(got);
        LogLocalFileError(manager_->log, UPDATE_ERR_PATCH_APPLY, 1, delta_path_, error);
        return -1;
    }

    bool write_target(const uint8_t* data, size_t size) override {
        const int error = KX_write_all(target_.fd(), data, size);
        if (error == 0) return true;
        LogLocalFileError(manager_->log, UPDATE_ERR_PATCH_APPLY, 2, target_.path(), error);
        return false;
    }

private:
    const UpdatePatchManagerZdelta* manager_;
    const KX_unique_fd& delta_;
    const char* delta_path_;
    const TargetFile& target_;
};

int Rebuild(const UpdatePatchManagerZdelta* manager, const MemoryBuffer& reference,
            const KX_string& target, const KX_string& delta) {
    KX_unique_fd delta_file;
    size_t delta_size = 0;
    const int opened = OpenSized(manager, delta.c_str(), &delta_file, &delta_size);
    if (opened != UPDATE_OK) return opened;

    TargetFile output(target);
    if (const int error = output.Create(); error != 0) {
        return manager->FailFile(0, target.c_str(), error);
    }
    FileStreams streams(manager, delta_file, delta.c_str(), output);
    if (zd_uncompress1(reference.record.buffer, reference.filled(), &streams) != ZD_OK) {
        return manager->Fail();
    }
    if (const int error = output.PutInPlace(); error != 0) {
        return manager->FailFile(2, target.c_str(), error);
    }
    return UPDATE_OK;
}

}  // namespace

int UpdatePatchManagerZdeltaInit(UpdatePatchManagerZdelta** out, const UpdateData* settings,
                                 UpdateLogCallback log) {
    if (out == nullptr || settings == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    return UpdcomGuardNoMemory([&] {
        *out = std::make_unique<UpdatePatchManagerZdelta>(UpdateLogSink(log, settings->logContext))
                   .release();
        return UPDATE_OK;
    });
}

int UpdatePatchManagerZdeltaUncompress(UpdatePatchManagerZdelta* manager,
                                       const KX_string& reference, const KX_string& target,
                                       const KX_string& delta) {
    if (manager == nullptr || reference.empty() || target.empty() || delta.empty()) {
        return UPDATE_ERR_INVALID_ARGUMENT;
    }
    return UpdcomGuardNoMemory([&] {
        MemoryBuffer reference_content;
        const int read = ReadWholeFile(manager, reference.c_str(), &reference_content);
        if (read != UPDATE_OK) return read;
        return Rebuild(manager, reference_content, target, delta);
    });
}

int UpdatePatchManagerZdeltaUninit(UpdatePatchManagerZdelta** manager) {
    if (manager == nullptr || *manager == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    std::unique_ptr<UpdatePatchManagerZdelta> owned(*manager);
    *manager = nullptr;
    return UPDATE_OK;
}
