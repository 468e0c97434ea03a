// The message-resource handle of the logging facade.
#include "logging/kxmres_wrap.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "base/kx_charset.h"
#include "base/kx_no_memory.h"
#include "base/kx_status.h"
#include "logging/kxmres_detail.h"

namespace {
// Arguments after the fifth are ignored.
constexpr int kMaxArguments = 5;
constexpr int kFatalExitStatus = 255;

struct LookupText {
    char* text = nullptr;
    ~LookupText() { kxmres_free(text); }
};
}  // namespace

int KxmresWrapInit(std::unique_ptr<kxmres_handle>* handle, const KX_string* path) {
    // A null path is opened as the empty name.
    const char* name = path != nullptr ? path->c_str() : "";
    const int status = kxmres_initA_mf(name, handle);
    if (status == 0) return 0;
    // Without its messages the program cannot report anything: give up at once.
    if (status == KXMRES_ERR_FORMAT || status == KXMRES_ERR_GENERAL) {
        // Format and general errors get a fixed reason; every other status is described through
        // KX_strerror.
        std::fprintf(stderr, "Cannot open file %s. Reason: Error at reading the file header\n",
                     name);
    } else {
        char reason[256];
        std::fprintf(stderr, "Cannot open file %s. Reason: %s\n", name,
                     KX_strerror(status, reason, sizeof reason));
    }
    std::exit(kFatalExitStatus);
}

int KxmresWrapUninit(std::unique_ptr<kxmres_handle>* handle) {
    // A null or empty handle is not an error, so uninit can be repeated.
    if (handle == nullptr || *handle == nullptr) return 0;
    return kxmres_cleanupA_mf(handle);
}

int KxmresWrapGetMessage(const kxmres_handle* handle, KX_string* text, int id,
                         const char* const* args) {
    if (text == nullptr) return EINVAL;
    KX_string_destroy(text);
    kxmres_detail::Message message;
    int status = kxmres_detail::find_message(handle, id, &message);
    if (status != 0) return status;
    return KX_guard_no_memory(KXMRES_ERR_GENERAL, [&] {
        // Every argument is a text inserted unchanged (type 6), at most five of them.
        std::vector<std::string> values;
        int given = 0;
        // A null array means no arguments. Counting stops at the first null entry or at five.
        while (args != nullptr && given < kMaxArguments && args[given] != nullptr) {
            values.emplace_back(args[given]);
            ++given;
        }
        // The mismatch compares the count given with the record's. Extra values are then dropped,
        // so compose sees at most the expected number.
        const bool mismatch = static_cast<uint32_t>(given) != message.argument_count;
        if (values.size() > message.argument_count) values.resize(message.argument_count);
        LookupText lookup;
        // The text is composed in allocated mode, and LookupText frees it after the conversion.
        status = kxmres_detail::compose(handle, message, values, mismatch, &lookup.text, 0);
        // A mismatch still yields text, and the mismatch code is returned unless the conversion
        // fails.
        if (status != 0 && status != KXMRES_ARG_COUNT_MISMATCH) return status;
        const int converted = KX_conv_tcs_to_kxstring(text, lookup.text);
        return converted != 0 ? converted : status;
    });
}
