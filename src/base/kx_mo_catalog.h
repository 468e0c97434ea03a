// Message catalogs in the GNU gettext MO format.
//
// Layout of an MO file (every number 32 bits in the file's byte order, recognised by the magic):
//   0  magic 0x950412DE      8  string count N
//   12 offset of the table of untranslated strings
//   16 offset of the table of translations
// Each table holds N pairs (length, offset); a string lies at its offset with that length and is
// followed by a zero byte. The untranslated string 0 is empty and its translation is the catalog
// header, which names the character set ("Content-Type: text/plain; charset=...") and the plural
// rule ("Plural-Forms:").
// A translation may hold several zero-separated plural forms.
//
// Loading checks every table and string against the file size, so a truncated or damaged file is
// rejected as invalid and never read past its end. Translations are converted from the catalog's
// character set to the text code set when the catalog is loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/kx_plural_expr.h"

// Hash of translation keys that also takes views, so that lookups need no copy of the text.
struct KX_catalog_key_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept {
        return std::hash<std::string_view>{}(key);
    }
};

struct KX_catalog {
    uint32_t string_count = 0;
    uint32_t untranslated_table = 0;  // offset of the table in `bytes`
    uint32_t translated_table = 0;    // offset of the table in `bytes`
    std::string bytes;                // the whole file
    std::size_t size = 0;
    std::string charset;              // from the header; empty when none is named
    bool byte_swapped = false;        // the file's byte order is not the host's
    KX_plural_form_calculator plural;
    // Untranslated text -> its plural forms in the text code set. An empty form counts as
    // untranslated.
    std::unordered_map<std::string, std::vector<std::string>, KX_catalog_key_hash, std::equal_to<>>
        translations;
};

// Finds, reads and indexes the catalog of `domain` for `locale_name` in the locale's lookup
// directories (see KX_catalog_candidate_directories). The record is released first.
// 0; KX_ELOCALE_CATALOG_NOT_FOUND; KX_ELOCALE_CATALOG_INVALID; KX_ECONVERSION_FAILED when a
// translation cannot be converted; the errno of a failed read; 22 for a null argument;
// 12 when memory runs out. On failure the record is left empty.
int KX_catalog_load(KX_catalog* catalog, const char* locale_name, const char* domain);

// As KX_catalog_load with an explicit list of lookup directories.
int KX_catalog_load_from(KX_catalog* catalog, const char* locale_name, const char* domain,
                         const std::vector<std::string>& lookup_directories);

// Reads and indexes the MO file at `path` (statuses as KX_catalog_load, without not-found).
int KX_catalog_load_file(KX_catalog* catalog, const char* path);

// Indexes a catalog from its bytes (statuses as KX_catalog_load_file).
int KX_catalog_load_bytes(KX_catalog* catalog, std::string bytes);

// The directories searched for a catalog, in order: for each lookup directory D, D/<locale>/
// LC_MESSAGES, D/<locale> and D; the directory in the environment variable "LC_PATH" when set;
// ".". For a locale name with '_' the same list follows for the language before the first '_'.
std::vector<std::string> KX_catalog_candidate_directories(
    const char* locale_name, const std::vector<std::string>& lookup_directories);

// The translation of `text`: plural form 0 for n = -1, else the form the plural rule picks for n.
// Null when the catalog has no (non-empty) translation in that form.
const char* KX_catalog_get_string(const KX_catalog* catalog, const char* text, int32_t n);

// Frees everything the catalog holds and clears the record.
void KX_catalog_release(KX_catalog* catalog);
