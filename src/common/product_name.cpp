/*
 * Validates a product-name file: a failed stat with ENOENT reports a missing file, one read fills
 * a stack buffer, and only a fully printable, non-blank result is copied into *name.
 */
#include "common/product_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "base/kx_unique_handle.h"
#include "common/text_util.h"

int UpdcomUtilsReadProductNameFile(const char* path, KX_string* name) {
    if (path == nullptr || name == nullptr) return EINVAL;
    struct stat info {};
    if (stat(path, &info) != 0 && errno == ENOENT) return ENOENT;
    // One byte over the limit, so a longer file reads 65 bytes and is refused instead of being
    // cut.
    char buffer[UPDCOM_MAX_PRODUCT_NAME + 1];
    ssize_t got = 0;
    {
        const KX_unique_fd file(open(path, O_RDONLY | O_CLOEXEC));
        if (!file) return UPDCOM_ENOREAD;
        got = read(file.get(), buffer, sizeof buffer);
    }
    if (got <= 0 || got > UPDCOM_MAX_PRODUCT_NAME) return EINVAL;
    const std::string_view text(buffer, static_cast<size_t>(got));
    const bool printable = std::all_of(text.begin(), text.end(), [](char ch) {
        return ch > ' ' && ch < 127;  // printable ASCII without white space
    });
    if (!printable) return EINVAL;
    return updcom_detail::assign(name, text) ? 0 : ENOMEM;
}
