// Process-wide locale: a locale name and one message catalog per text domain.
//
// Program texts pass through KX_locale_translate. Until KX_locale_initialize has run, every
// lookup returns the text it was given, so callers never need to check whether a locale is set
// up. Catalogs are GNU MO files found in the lookup directories (see KX_catalog_load).
//
// Returned translations point into the loaded catalogs and stay valid until
// KX_locale_terminate. The state is guarded by a mutex, but the design is that one thread sets
// the locale up before others translate.
#pragma once

#include <cstdint>

// Status codes of the locale module.
inline constexpr int KX_ELOCALE_CATALOG_INVALID = 120050;      // "Locale catalog is invalid."
inline constexpr int KX_ELOCALE_CATALOG_NOT_FOUND = 120051;    // "Locale catalog could not be found."
inline constexpr int KX_ELOCALE_ALREADY_INITIALIZED = 120052;  // "Locale is already initialized."

// Creates the state for `locale_name` (for example "de_DE"). `locale_prefix` is stored and not
// used. 0; KX_ELOCALE_ALREADY_INITIALIZED; 22 for a null locale name; 12 when memory runs out.
int KX_locale_initialize(const char* locale_name, const char* locale_prefix);

// Releases every catalog and the state; the module is uninitialised afterwards.
void KX_locale_terminate();

bool KX_locale_is_initialized();

// Appends a directory to the catalog lookup list (the text is copied). 0; 22 for a null directory
// or an uninitialised locale; 12.
int KX_locale_add_catalog_lookup_path(const char* directory);

// Loads the catalog of `domain` for the current locale and registers it under the domain (a
// domain added again gets the newly loaded catalog). 0 or the load status of KX_catalog_load;
// 22 for a null domain or an uninitialised locale.
int KX_locale_add_catalog(const char* domain);

// KX_locale_get_string_ex(text, nullptr, -1, domain).
const char* KX_locale_get_string(const char* text, const char* domain);

// With a domain: that catalog's translation of `text` in the plural form chosen for n (form 0
// for n = -1). Without a translation: `text_plural` when given and n is not 1 (so also for
// n = -1), otherwise `text`. Without a domain: the first form-0 translation found in the registered
// catalogs (in the order they were added), otherwise `text`.
const char* KX_locale_get_string_ex(const char* text, const char* text_plural, int32_t n,
                                    const char* domain);

// The translation of `text` from any registered catalog when the locale is initialised; else
// `text` itself (the very pointer).
const char* KX_locale_translate(const char* text);
