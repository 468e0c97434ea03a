// File loggers: KX_FileLogger writes lines to a file, KX_FileLoggerEx adds a size limit and the
// rotation of kept old files (name, name.001 ... name.999).
//
// Files are created with permissions 0600: log lines can hold server and user names.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "logging/kx_logger.h"

class KX_FileLogger : public KX_Logger {
public:
    KX_FileLogger() noexcept = default;
    ~KX_FileLogger() override;

    int DoLogString(int level, const KX_string& text) override;

    // Opens the file when it is not open: 0 or the errno of the failed open.
    int Open();
    // Closes an open file that the logger owns: 0 or the errno of the failed close.
    int Close();

    const KX_string& file_name() const noexcept { return name_; }
    bool is_open() const noexcept { return open_; }
    int fd() const noexcept { return fd_; }

protected:
    // Writes the whole text; opens (and, without keep-open, closes) the file around it.
    int write_line(const KX_string& text);

private:
    friend int KX_FileLogger_InitConstructor(KX_FileLogger*, const KX_string&);
    friend int KX_FileLogger_InitConstructor2(KX_FileLogger*, int);

    int fd_ = -1;
    KX_string name_;
    bool open_ = false;
    bool external_ = false;
};

class KX_FileLoggerEx : public KX_FileLogger {
public:
    KX_FileLoggerEx() noexcept = default;
    ~KX_FileLoggerEx() override;

    // Rotates first when the size limit is reached, then writes.
    int DoLogString(int level, const KX_string& text) override;

    // Both take the logger's lock; see the free functions below.
    bool MaxFileSizeReached();
    void Rotate();

    uint32_t max_size() const noexcept { return max_size_; }
    uint32_t kept_files() const noexcept { return kept_files_; }

private:
    friend int KX_FileLoggerEx_InitConstructor(KX_FileLoggerEx*, const KX_string&, uint32_t,
                                               uint32_t);

    bool size_limit_reached_locked();
    void rotate_locked();

    uint32_t max_size_ = 0;  // bytes; 0 = no limit
    uint32_t kept_files_ = 0;
    // Keeps a rotation apart from writes (the open state changes during both).
    std::mutex lock_;
};

// The name is stored as a shared copy; the file is opened at the first line. 22 for null.
int KX_FileLogger_InitConstructor(KX_FileLogger* logger, const KX_string& name);
// Writes to an already open descriptor, which the logger never opens or closes. 22 for null or a
// negative descriptor.
int KX_FileLogger_InitConstructor2(KX_FileLogger* logger, int fd);
int KX_FileLogger_Constructor(std::unique_ptr<KX_FileLogger>* out, const KX_string& name);
int KX_FileLogger_Constructor2(std::unique_ptr<KX_FileLogger>* out, int fd);
int KX_FileLogger_Open(KX_FileLogger* logger);
int KX_FileLogger_Close(KX_FileLogger* logger);

// Kept files of 1,000 or more are stored as 999.
int KX_FileLoggerEx_InitConstructor(KX_FileLoggerEx* logger, const KX_string& name,
                                    uint32_t max_size, uint32_t kept_files);
int KX_FileLoggerEx_Constructor(std::unique_ptr<KX_FileLoggerEx>* out, const KX_string& name,
                                uint32_t max_size, uint32_t kept_files);
// True when a size limit is set and the file has reached it.
bool KX_FileLoggerEx_MaxFileSizeReached(KX_FileLoggerEx* logger);
// Moves name.(N-1) to name.N ... name to name.001 (the oldest kept file is removed) and starts a
// new live file. Does nothing with 0 kept files.
void KX_FileLoggerEx_Rotate(KX_FileLoggerEx* logger);
