// Copies of text arguments in the platform text form, as a null-terminated array.
#pragma once

#include <cstdarg>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/kx_charset.h"
#include "base/kx_no_memory.h"

class TextArgs {
public:
    TextArgs() = default;
    TextArgs(const TextArgs&) = delete;
    TextArgs& operator=(const TextArgs&) = delete;
    ~TextArgs() {
        for (char* copy : copies_) KX_conv_free(copy);
    }

    // Copies count const char* arguments: 0, 12 without memory, or the conversion's status.
    int copy(int count, va_list args) {
        return KX_guard_no_memory(ENOMEM, [&] {
            copies_.reserve(count > 0 ? static_cast<size_t>(count) + 1 : 1);
            for (int i = 0; i < count; ++i) {
                char* copy = nullptr;
                const int status = KX_conv_kxcs_to_tcs(&copy, va_arg(args, const char*));
                if (status != 0) return status;
                copies_.push_back(copy);
            }
            copies_.push_back(nullptr);
            return 0;
        });
    }

    // The same for a list of texts; a null text is passed as "".
    int copy(std::initializer_list<const char*> texts) {
        return KX_guard_no_memory(ENOMEM, [&] {
            copies_.reserve(texts.size() + 1);
            for (const char* text : texts) {
                char* copy = nullptr;
                const int status = KX_conv_kxcs_to_tcs(&copy, text != nullptr ? text : "");
                if (status != 0) return status;
                copies_.push_back(copy);
            }
            copies_.push_back(nullptr);
            return 0;
        });
    }

    const char* const* array() const { return copies_.data(); }

private:
    std::vector<char*> copies_;
};
