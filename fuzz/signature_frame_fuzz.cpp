// Fuzzes the signature frame reader: the input is a whole file, read through the frame search,
// both forms of the header, the entry choice and the full and short checks.
#include "signature/frame_layout.h"
#include "signature/frame_reader.h"
#include "signature/signature_check.h"
#include "signature/signature_keys.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// One in-memory file reused by every run.
int fuzz_file() {
    static const int fd = memfd_create("signature_frame_fuzz", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const int fd = fuzz_file();
    if (fd < 0 || ::ftruncate(fd, 0) != 0) return 0;
    if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;

    SignatureMainFrame frame;
    uint32_t area = 0;
    uint32_t trailer = 0;
    uint32_t code = 0;
    if (size > 0 && GetMainFrame(&frame, &area, &trailer, fd, size, &code, nullptr)) {
        const SignatureEntry* entry = nullptr;
        SignatureRecord record;
        if (ChooseSignature(&frame.entries, &entry, 2, &code)) {
            DecryptSignature(&record, fd, frame, *entry, KXSIGN_ReleaseKey, KXSIGN_KEY_SIZE, &code,
                             nullptr);
        }
    }

    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    KXSIGN_IsNotModifiedMorvaneFileA(path.c_str(), &code, 2, nullptr);
    KXSIGN_IsMorvaneFileA(path.c_str(), &code, 0, nullptr);

    std::vector<uint8_t> binary;
    ConvertMainFrameFromTextMode(std::string_view(reinterpret_cast<const char*>(data), size), &binary);
    return 0;
}
