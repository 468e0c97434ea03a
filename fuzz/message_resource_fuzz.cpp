// Message-resource loader and lookup on arbitrary bytes: a malformed resource is refused or its
// lookups fail cleanly, and nothing is read outside the file or the inflated table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "logging/kxmres.h"
#include "logging/kxmres_wrap.h"

namespace {
void look_up_everything(const kxmres_handle* handle) {
    const uint32_t last = handle->count < 4096 ? handle->count + 1 : 4096;
    for (uint32_t id = 0; id <= last; ++id) {
        char* text = nullptr;
        kxmres_getMessageA_mf(handle, static_cast<int>(id), 2, &text, 0, KXMRES_ARG_STRING,
                              "argument", KXMRES_ARG_INT, -12345);
        kxmres_free(text);

        char buffer[32];
        char* output = buffer;
        kxmres_getMessageA_mf(handle, static_cast<int>(id), 1, &output, sizeof buffer,
                              KXMRES_ARG_STRING, "a longer argument than the buffer holds");

        const char* args[] = {"x", "y", "z", nullptr};
        KX_string message;
        KxmresWrapGetMessage(handle, &message, static_cast<int>(id), args);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As a whole resource file (header and compressed table).
    std::unique_ptr<kxmres_handle> handle;
    if (kxmres_init_mem_mf(data, size, &handle) == 0) look_up_everything(handle.get());

    // As an inflated table: mutations reach the records and insertion points directly, which
    // they rarely do through a compressed stream with its checksum.
    if (size >= 4) {
        kxmres_handle table;
        table.kind = KXMRES_KIND_TABLE;
        table.count = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8;
        table.table.assign(data + 4, data + size);
        look_up_everything(&table);
    }
    return 0;
}
