// The process-wide locale and its catalogs.
#include "base/kx_locale.h"

#include <cerrno>
#include <list>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/kx_mo_catalog.h"
#include "base/kx_no_memory.h"

namespace {

// Exists only between KX_locale_initialize and KX_locale_terminate, and is read or changed only
// while g_locale_mutex is held.
struct LocaleState {
    std::string locale_name;
    std::string locale_prefix;  // kept for callers that pass it; not used
    std::vector<std::string> lookup_directories;
    // Catalogs by domain, in the order they were added (the order of undomained lookups).
    // A std::list keeps every catalog at its address, so translations handed out stay valid.
    std::list<std::pair<std::string, KX_catalog>> catalogs;
    // Catalogs replaced by a later load of the same domain; kept until the locale ends because
    // callers may still hold translations from them.
    std::list<KX_catalog> retired;
};

std::mutex g_locale_mutex;
std::optional<LocaleState> g_locale;

KX_catalog* find_catalog(LocaleState& state, const char* domain) {
    // Domains are compared by text in insertion order, and the first match is returned.
    for (auto& [name, catalog] : state.catalogs) {
        if (name == domain) return &catalog;
    }
    return nullptr;
}

// The fallback when a catalog has no translation.
const char* untranslated(const char* text, const char* text_plural, int32_t n) {
    // n selects the form: ("file", "files", 2) gives "files" and n = 1 gives "file"; n = -1 also
    // gives the plural when one is passed.
    if (text_plural != nullptr && n != 1) return text_plural;
    return text;
}

}  // namespace

int KX_catalog_load(KX_catalog* catalog, const char* locale_name, const char* domain) {
    std::vector<std::string> directories;
    // Only the directory list is copied under the lock; the load then runs on the copy without
    // holding the mutex, and with no locale the list stays empty.
    const int copied = KX_guard_no_memory(ENOMEM, [&] {
        std::lock_guard lock(g_locale_mutex);
        if (g_locale) directories = g_locale->lookup_directories;
        return 0;
    });
    if (copied != 0) return copied;
    return KX_catalog_load_from(catalog, locale_name, domain, directories);
}

int KX_locale_initialize(const char* locale_name, const char* locale_prefix) {
    std::lock_guard lock(g_locale_mutex);
    // The already-started test comes first, so a second call reports
    // KX_ELOCALE_ALREADY_INITIALIZED even when locale_name is null.
    if (g_locale) return KX_ELOCALE_ALREADY_INITIALIZED;
    if (locale_name == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        LocaleState state;
        state.locale_name = locale_name;
        if (locale_prefix != nullptr) state.locale_prefix = locale_prefix;
        // The state is complete before it is placed, so a failure leaves no locale at all.
        g_locale.emplace(std::move(state));
        return 0;
    });
}

void KX_locale_terminate() {
    std::lock_guard lock(g_locale_mutex);
    g_locale.reset();
}

bool KX_locale_is_initialized() {
    std::lock_guard lock(g_locale_mutex);
    return g_locale.has_value();
}

int KX_locale_add_catalog_lookup_path(const char* directory) {
    std::lock_guard lock(g_locale_mutex);
    if (!g_locale || directory == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        g_locale->lookup_directories.emplace_back(directory);
        return 0;
    });
}

int KX_locale_add_catalog(const char* domain) {
    std::lock_guard lock(g_locale_mutex);
    if (!g_locale || domain == nullptr) return EINVAL;
    LocaleState& state = *g_locale;
    return KX_guard_no_memory(ENOMEM, [&] {
        KX_catalog loaded;
        // The catalog is loaded before the list is touched, so a failed load keeps any catalog
        // already present for the domain.
        const int status = KX_catalog_load_from(&loaded, state.locale_name.c_str(), domain,
                                                state.lookup_directories);
        if (status != 0) return status;
        if (KX_catalog* existing = find_catalog(state, domain); existing != nullptr) {
            // The old catalog moves to retired rather than being destroyed, so translations
            // already returned from it stay valid.
            state.retired.push_back(std::move(*existing));
            *existing = std::move(loaded);
        } else {
            // A new domain goes to the end, which fixes its place in the search for lookups
            // without a domain.
            state.catalogs.emplace_back(domain, std::move(loaded));
        }
        return 0;
    });
}

const char* KX_locale_get_string(const char* text, const char* domain) {
    return KX_locale_get_string_ex(text, nullptr, -1, domain);
}

const char* KX_locale_get_string_ex(const char* text, const char* text_plural, int32_t n,
                                    const char* domain) {
    if (text == nullptr) return nullptr;
    std::lock_guard lock(g_locale_mutex);
    // Without a locale, a lookup with a domain still picks the plural form, but one without a
    // domain always returns text.
    if (!g_locale) return domain != nullptr ? untranslated(text, text_plural, n) : text;
    if (domain != nullptr) {
        const KX_catalog* catalog = find_catalog(*g_locale, domain);
        const char* found = KX_catalog_get_string(catalog, text, n);
        return found != nullptr ? found : untranslated(text, text_plural, n);
    }
    for (const auto& [name, catalog] : g_locale->catalogs) {
        // Lookups without a domain pass n = -1 and return the first translation found, in the
        // order catalogs were added.
        if (const char* found = KX_catalog_get_string(&catalog, text, -1); found != nullptr) {
            return found;
        }
    }
    return text;
}

const char* KX_locale_translate(const char* text) {
    return KX_locale_get_string_ex(text, nullptr, -1, nullptr);
}
