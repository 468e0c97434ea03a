/*
 * Implements the libcurl callbacks and the URL helper declared alongside them. The write callback
 * pushes each body block into the download's DownloadDestination and then asks the chunk callback
 * whether to go on. The header callback reads a Content-Length line into the caller's progress
 * record. Both give libcurl back the number of bytes they accept, and returning a short count is
 * how a write failure or a cancel stops the transfer.
 */
#include "transfer/download_curl_callbacks.h"

#include <strings.h>

#include <cstdint>
#include <limits>
#include <string>

#include "common/text_util.h"
#include "common/update_codes.h"

namespace {

// Matched without regard to case and only at the start of a header line, so the text must begin
// with the name itself.
constexpr char kContentLength[] = "Content-Length:";
// The count excludes the terminating NUL, so it is 15, the length of the name and its colon.
constexpr size_t kContentLengthSize = sizeof(kContentLength) - 1;

// The size a header announces, as the progress record holds it: 0 for no number or a negative
// one, the largest value for a size beyond it.
uint32_t AnnouncedSize(const KX_string& value) {
    int64_t number = 0;
    // A nonzero return from the parser counts as "no number", so text such as "abc" gives 0.
    if (KX_string_to_int64_base(value, &number, nullptr, 10) != 0 || number < 0) return 0;
    // For example, 5000000000 is stored as 4294967295.
    if (number > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(number);
}

}  // namespace

size_t DownloadCurlWrite(char* data, size_t size, size_t count, void* write_context) {
    auto* context = static_cast<DownloadWriteContext*>(write_context);
    const size_t total = size * count;
    if (const int status = context->output.Write(data, total); status != 0) {
        context->backend->Fail(UPDATE_ERR_NETWORK_TRANSFER, 2,
                               {context->destination, DownloadErrorText(status).c_str()});
        return 0;
    }
    // The size is narrowed to 32 bits for the chunk callback.
    if (context->backend->ChunkCancels(static_cast<uint32_t>(total))) {
        context->cancelled = true;
        return 0;
    }
    return total;
}

size_t DownloadCurlHeader(char* data, size_t size, size_t count, void* progress) {
    const size_t total = size * count;
    auto* record = static_cast<UpdateDownloadProgress*>(progress);
    // Other header lines, and lines of 15 bytes or fewer, are accepted unchanged.
    if (record == nullptr || total <= kContentLengthSize ||
        strncasecmp(data, kContentLength, kContentLengthSize) != 0) {
        return total;
    }
    // For "Content-Length: 1234\r\n" the value starts as " 1234\r\n", the trimming step leaves
    // "1234", and fileSize becomes 1234.
    KX_string value =
        KX_string::from(std::string_view(data + kContentLengthSize, total - kContentLengthSize));
    UpdcomPathUtilsRemoveCharsFromEnds(&value, " \r\n", 2);
    record->fileSize = AnnouncedSize(value);
    record->totalBytes = record->fileSize;
    record->filesTotal = 1;
    return total;
}

// For example, "a b c" becomes "a%20b%20c".
KX_string DownloadEscapeSpaces(const KX_string& source) {
    std::string escaped;
    escaped.reserve(source.size());
    for (const char ch : source.view()) {
        if (ch == ' ') {
            escaped += "%20";
        } else {
            escaped += ch;
        }
    }
    return KX_string::from(escaped);
}
