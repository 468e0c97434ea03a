// Writers of KX_string text and the terminal size query.
#include "base/kx_console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/kx_write_all.h"

namespace {

// The errno of a failed write, or EIO when the system left none.
int write_error() { return errno != 0 ? errno : EIO; }

// A whole number in the environment variable `name` (base 0, nothing after it, fits an int).
bool read_whole_number(const char* name, int* value) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 0);
    if (errno != 0 || *end != '\0' || number < INT_MIN || number > INT_MAX) return false;
    *value = static_cast<int>(number);
    return true;
}

}  // namespace

int KX_conv_file_write(int fd, const KX_string& string) {
    return KX_write_all(fd, string.c_str(), string.size());
}

int KX_conv_file_write(std::FILE* file, const KX_string& string) {
    if (file == nullptr) return EINVAL;
    const char* data = string.c_str();
    std::size_t left = string.size();
    while (left > 0) {
        errno = 0;
        const std::size_t written = std::fwrite(data, 1, left, file);
        data += written;
        left -= written;
        if (left == 0) break;
        if (errno == EINTR) {
            std::clearerr(file);
            continue;
        }
        return write_error();
    }
    // Stream buffers would otherwise hide a failing write until some later call.
    errno = 0;
    return std::fflush(file) == 0 ? 0 : write_error();
}

int KX_conv_console_write(int fd, const KX_string& string) { return KX_conv_file_write(fd, string); }

int KX_conv_console_write(std::FILE* file, const KX_string& string) {
    return KX_conv_file_write(file, string);
}

int KX_console_size_get(int* columns, int* rows) {
    if (columns == nullptr || rows == nullptr) return -1;
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) {
        *columns = size.ws_col;
        *rows = size.ws_row;
        return 0;
    }
    int env_columns = 0;
    int env_rows = 0;
    if (!read_whole_number("COLUMNS", &env_columns) || !read_whole_number("LINES", &env_rows)) {
        return -1;
    }
    *columns = env_columns;
    *rows = env_rows;
    return 0;
}
