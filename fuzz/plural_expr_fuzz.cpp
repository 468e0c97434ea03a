// Any rule text is either parsed or rejected, and a parsed rule evaluates to one of its forms for
// every count, including the ones that divide by zero or overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "base/kx_plural_expr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    KX_plural_form_calculator rule;
    if (!KX_plural_form_calculator_make(&rule, text.c_str())) return 0;
    for (int32_t n : {std::numeric_limits<int32_t>::min(), -1, 0, 1, 2, 3, 11, 100, 1000000,
                      std::numeric_limits<int32_t>::max()}) {
        const uint32_t form = KX_plural_form_calculator_evaluate(&rule, n);
        if (form != 0 && form >= rule.nplurals) std::abort();
    }
    return 0;
}
