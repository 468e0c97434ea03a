// Any bytes given to the catalog reader are either indexed or rejected with a status, and lookups
// in what was indexed stay inside the catalog.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/kx_mo_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KX_catalog catalog;
    if (KX_catalog_load_bytes(&catalog, std::string(reinterpret_cast<const char*>(data), size)) == 0) {
        for (const auto& entry : catalog.translations) {
            for (int32_t n : {-1, 0, 1, 2, 5, 11, 21, 100}) {
                KX_catalog_get_string(&catalog, entry.first.c_str(), n);
            }
        }
    }
    return 0;
}
