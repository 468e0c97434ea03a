// Feeds arbitrary text to the digest-line self-check, as an index file and as an info file, and
// each of its lines to the digest-line parser.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "base/kx_unique_handle.h"
#include "common/integrity_check.h"

namespace {

void check_as(const uint8_t* data, size_t size, int kind) {
    // fmemopen needs a writable buffer of at least one byte.
    std::vector<char> copy(data, data + size);
    if (copy.empty()) copy.push_back('\n');
    const KX_unique_file file(fmemopen(copy.data(), copy.size(), "rb"));
    if (file) UpdcomCheckFileIntegrityFD(file.get(), kind);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_as(data, size, UPDCOM_FILE_KIND_INDEX);
    check_as(data, size, UPDCOM_FILE_KIND_INFO);

    DigestTagAttr* record = nullptr;
    if (DigestTagAttrCreate(&record, static_cast<int>(size % 2)) != 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        bool found = false;
        DigestTagAttrFill(record, text.data() + start, end - start, &found);
        start = end;
    }
    DigestTagAttrDestroy(&record);
    return 0;
}
