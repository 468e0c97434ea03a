// The selfupdate settings file: what the old program tells the new one.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/kx_unique_handle.h"
#include "base/kx_write_all.h"
#include "engine/update_selfupdate.h"
#include "engine/update_session.h"
#include "transfer/whole_file.h"

namespace {

constexpr std::string_view kFileToRemove = "FILE_TO_REMOVE";
constexpr std::string_view kUpdatedFile = "UPDATED_FILE";

// The file is written afresh each time; a link planted at its name is not followed.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kFileMode = 0640;

int write_failed(UpdateSession* session) {
    session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_SELFUPDATE_SETTINGS_WRITE, 142);
    return UPDATE_ERR_SELFUPDATE_SETTINGS_WRITE;
}

// One KEY=VALUE line per entry. A value holding a line break cannot be written: it would become
// a line of its own that the new program obeys.
bool append_lines(std::string* text, std::string_view key, const std::vector<std::string>& list) {
    for (const std::string& value : list) {
        if (value.find_first_of("\r\n") != std::string::npos) return false;
        text->append(key).append("=").append(value).append("\r\n");
    }
    return true;
}

std::string_view trim_line_end(std::string_view value) {
    const size_t end = value.find_last_not_of(" \t\r\n");
    return end == std::string_view::npos ? std::string_view() : value.substr(0, end + 1);
}

void apply_line(UpdateSession* session, std::string_view line) {
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = line.substr(0, equals);
    const std::string value(trim_line_end(line.substr(equals + 1)));
    if (value.empty()) return;
    if (key == kFileToRemove) {
        if (std::remove(value.c_str()) == 0) {
            session->log.log(UPDATE_LOG_DEBUG, UPDATE_OK, 143, {value.c_str()});
        }
    } else if (key == kUpdatedFile) {
        session->updatedFiles.push_back(value);
    }
}

}  // namespace

int UpdateHelperSaveSelfUpdateSettings(UpdateSession* session, std::string* path) {
    return UpdcomGuardNoMemory([&] {
        std::string file = session->settings.text(&UpdateData::tempDir).str();
        if (!file.empty() && file.back() != '/') file += '/';
        file += UPDATE_SELFUPDATE_SETTINGS_FILE;
        std::string text;
        if (!append_lines(&text, kFileToRemove, session->backupFiles) ||
            !append_lines(&text, kUpdatedFile, session->updatedFiles)) {
            return write_failed(session);
        }
        KX_unique_fd fd(::open(file.c_str(), kCreateFlags, kFileMode));
        if (!fd) {
            const std::string reason = std::strerror(errno);
            session->log.log(UPDATE_LOG_ERROR, UPDATE_ERR_SELFUPDATE_SETTINGS_WRITE, 0,
                             {file.c_str(), reason.c_str()});
            return write_failed(session);
        }
        const bool written = KX_write_all(fd.get(), text.data(), text.size()) == 0;
        if (::close(fd.release()) != 0 || !written) return write_failed(session);
        if (path != nullptr) *path = file;
        return static_cast<int>(UPDATE_OK);
    });
}

int UpdateHelperLoadSelfUpdateSettings(UpdateSession* session) {
    const char* path = session->data().selfupdateSettingsFile;
    if (path == nullptr || *path == '\0') return UPDATE_ERR_SELFUPDATE_SETTINGS_READ;
    return UpdcomGuardNoMemory([&] {
        std::string text;
        if (UpdateReadWholeFile(path, &text) != 0) return UPDATE_ERR_SELFUPDATE_SETTINGS_READ;
        // Only complete lines count: a last line without LF may have been cut short.
        size_t start = 0;
        for (size_t end = text.find('\n'); end != std::string::npos;
             start = end + 1, end = text.find('\n', start)) {
            apply_line(session, std::string_view(text).substr(start, end - start));
        }
        return static_cast<int>(UPDATE_OK);
    });
}
