// Reading and indexing MO catalogs.
#include "base/kx_mo_catalog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "base/kx_charset.h"
#include "base/kx_cstring.h"
#include "base/kx_file_util.h"
#include "base/kx_locale.h"
#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"

namespace {

// The magic as it reads on the host: kMagic when the file's byte order matches the host's,
// kMagicSwapped (the same four bytes reversed) when it does not; read_layout sets byte_swapped
// from the one that matched.
constexpr uint32_t kMagic = 0x950412DE;
constexpr uint32_t kMagicSwapped = 0xDE120495;
// Shorter files cannot hold the header and one table entry.
constexpr std::size_t kMinimumSize = 29;
// header_value matches these keys by plain substring search; a charset equal to
// kCharsetPlaceholder counts as naming no character set, so its translations are copied
// unconverted.
constexpr std::string_view kCharsetKey = "Content-Type: text/plain; charset=";
constexpr std::string_view kCharsetPlaceholder = "CHARSET";
constexpr std::string_view kPluralKey = "Plural-Forms:";

// Callers zero errno before their system calls, so a stale errno is never reported and the
// fallback covers calls that failed without setting it.
int error_or(int fallback) { return errno != 0 ? errno : fallback; }

// Reads the whole file at `path` into `bytes`. 0 or an errno value.
int read_whole_file(const char* path, std::string* bytes) {
    errno = 0;
    KX_unique_fd file(::open(path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) return error_or(ENOENT);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return error_or(EIO);
    // Directories and any other non-regular file are refused with EISDIR before a read is tried.
    if (!S_ISREG(info.st_mode)) return EISDIR;
    // Offsets in the file are 32 bits; a larger file cannot be a valid catalog.
    if (static_cast<uint64_t>(info.st_size) > std::numeric_limits<uint32_t>::max()) {
        return KX_ELOCALE_CATALOG_INVALID;
    }
    bytes->clear();
    // Read in 64 KiB chunks until read returns 0; EINTR retries the same read and any other error
    // stops with errno.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return error_or(EIO);
        }
        if (got == 0) break;
        bytes->append(buffer, static_cast<std::size_t>(got));
        // The file can grow after fstat, so the 32-bit limit is checked again as bytes arrive.
        if (bytes->size() > std::numeric_limits<uint32_t>::max()) return KX_ELOCALE_CATALOG_INVALID;
    }
    return 0;
}

// Reverses the four bytes, e.g. 0x950412DE becomes 0xDE120495, so numbers of a file in the other
// byte order read correctly.
uint32_t swap_bytes(uint32_t value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

// Reads the 32-bit numbers of a catalog in its byte order, refusing anything past its end.
class CatalogReader {
public:
    CatalogReader(std::string_view bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

    bool number(uint64_t offset, uint32_t* value) const {
        // The offset is compared first so that the subtraction cannot wrap: with 28 bytes, offset
        // 25 leaves 3 < 4 bytes and fails, while offset 24 succeeds.
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(uint32_t)) return false;
        uint32_t raw = 0;
        std::memcpy(&raw, bytes_.data() + offset, sizeof raw);
        *value = swapped_ ? swap_bytes(raw) : raw;
        return true;
    }

    // String i of the table at `table`: its (length, offset) entry and the bytes it names.
    bool string(uint32_t table, uint32_t i, std::string_view* text) const {
        // Widened to 64 bits so that table + i * 8 cannot wrap for any 32-bit table offset and
        // index.
        const uint64_t entry = uint64_t{table} + uint64_t{i} * 8;
        uint32_t length = 0;
        uint32_t offset = 0;
        if (!number(entry, &length) || !number(entry + 4, &offset)) return false;
        // The string and its terminating zero must lie inside the file.
        if (uint64_t{offset} + length >= bytes_.size() || bytes_[offset + length] != '\0') {
            return false;
        }
        *text = bytes_.substr(offset, length);
        return true;
    }

private:
    std::string_view bytes_;
    bool swapped_;
};

// The rest of the line after `key` in the header, or an empty view.
std::string_view header_value(std::string_view header, std::string_view key) {
    // Takes the first occurrence anywhere in the header and stops at the next newline or the
    // header's end; "Plural-Forms: nplurals=2; plural=n != 1;\n" gives " nplurals=2; plural=n !=
    // 1;", whose leading space the plural scanner skips.
    const std::size_t start = header.find(key);
    if (start == std::string_view::npos) return {};
    std::string_view value = header.substr(start + key.size());
    return value.substr(0, value.find('\n'));
}

// The text up to the first zero byte (the singular of a plural entry).
std::string_view up_to_zero(std::string_view text) { return text.substr(0, text.find('\0')); }

// Converts translations from the catalog's character set to the text code set; a copy when the
// catalog names none or names the text code set itself.
class FormConverter {
public:
    // code_set_ is declared before copy_ and converter_, so it is already set when they are
    // initialised; the converter gets a null source when only copying.
    explicit FormConverter(const std::string& charset)
        : code_set_(KX_text_code_set()),
          copy_(charset.empty() || charset == code_set_),
          converter_(copy_ ? nullptr : charset.c_str(), code_set_.c_str()) {}

    // False only when a conversion is needed and the converter did not open; index_translations
    // then fails with KX_ECONVERSION_FAILED.
    bool usable() const { return copy_ || converter_.is_open(); }

    bool convert(std::string_view form, std::string* out) {
        if (copy_) {
            out->assign(form);
            return true;
        }
        return converter_.convert(form, out);
    }

private:
    std::string code_set_;
    bool copy_;
    KX_charset_converter converter_;
};

// Splits a translation into its zero-separated forms.
std::vector<std::string_view> split_forms(std::string_view translation) {
    // At least one form is always produced: "file\0files" gives "file" and "files", and an empty
    // translation gives one empty form.
    std::vector<std::string_view> forms;
    for (;;) {
        const std::size_t zero = translation.find('\0');
        forms.push_back(translation.substr(0, zero));
        if (zero == std::string_view::npos) break;
        translation.remove_prefix(zero + 1);
    }
    return forms;
}

// Checks the file's fixed header and tables; fills the record's table fields.
int read_layout(KX_catalog* catalog) {
    const std::string_view bytes = catalog->bytes;
    // The size check comes first, so the raw four-byte read of the magic stays inside the file.
    if (bytes.size() < kMinimumSize) return KX_ELOCALE_CATALOG_INVALID;
    uint32_t magic = 0;
    std::memcpy(&magic, bytes.data(), sizeof magic);
    if (magic != kMagic && magic != kMagicSwapped) return KX_ELOCALE_CATALOG_INVALID;
    catalog->byte_swapped = magic == kMagicSwapped;

    const CatalogReader reader(bytes, catalog->byte_swapped);
    if (!reader.number(8, &catalog->string_count) ||
        !reader.number(12, &catalog->untranslated_table) ||
        !reader.number(16, &catalog->translated_table)) {
        return KX_ELOCALE_CATALOG_INVALID;
    }
    // Only the table extents are checked here; each string is bounds-checked when read. With N = 3
    // a table at offset 28 needs 52 bytes in the file.
    const uint64_t table_bytes = uint64_t{catalog->string_count} * 8;
    for (uint32_t table : {catalog->untranslated_table, catalog->translated_table}) {
        if (uint64_t{table} + table_bytes > bytes.size()) return KX_ELOCALE_CATALOG_INVALID;
    }
    return 0;
}

// Reads the character set and the plural rule from the header entry, when there is one.
void read_header(KX_catalog* catalog, const CatalogReader& reader) {
    std::string_view untranslated;
    std::string_view header;
    // A catalog whose entry 0 has a non-empty key, or whose first entry cannot be read, has no
    // header: charset and plural keep their released defaults, and index_translations reports the
    // damaged entry.
    if (catalog->string_count == 0 ||
        !reader.string(catalog->untranslated_table, 0, &untranslated) || !untranslated.empty() ||
        !reader.string(catalog->translated_table, 0, &header)) {
        return;
    }
    const std::string_view charset = header_value(header, kCharsetKey);
    catalog->charset = charset == kCharsetPlaceholder ? std::string() : std::string(charset);
    const std::string_view plural = header_value(header, kPluralKey);
    if (!plural.empty()) {
        // An invalid rule leaves the catalog without one: every lookup then uses form 0.
        KX_plural_form_calculator_make(&catalog->plural, std::string(plural).c_str());
    }
}

// Fills the translation table from every entry but the header.
int index_translations(KX_catalog* catalog, const CatalogReader& reader) {
    // Conversion happens once while loading, so each lookup returns stored text without
    // converting.
    FormConverter converter(catalog->charset);
    if (!converter.usable()) return KX_ECONVERSION_FAILED;
    catalog->translations.reserve(catalog->string_count);
    for (uint32_t i = 0; i < catalog->string_count; ++i) {
        std::string_view untranslated;
        std::string_view translation;
        if (!reader.string(catalog->untranslated_table, i, &untranslated) ||
            !reader.string(catalog->translated_table, i, &translation)) {
            return KX_ELOCALE_CATALOG_INVALID;
        }
        // Every entry with an empty key is skipped, not only entry 0.
        if (untranslated.empty()) continue;  // the header is not a translation
        std::vector<std::string> forms;
        for (std::string_view form : split_forms(translation)) {
            std::string converted;
            if (!converter.convert(form, &converted)) return KX_ECONVERSION_FAILED;
            forms.push_back(std::move(converted));
        }
        // The key is only the singular before the zero, so plural entries are found by their
        // singular; emplace keeps the first entry when a key repeats.
        catalog->translations.emplace(std::string(up_to_zero(untranslated)), std::move(forms));
    }
    return 0;
}

// Three candidates per lookup directory, then LC_PATH, then ".". With two directories and "de_DE"
// each pass adds up to 8, so 16 in all, and LC_PATH and "." appear twice.
void append_candidates(std::vector<std::string>* candidates, const std::string& locale,
                       const std::vector<std::string>& lookup_directories) {
    for (const std::string& directory : lookup_directories) {
        candidates->push_back(directory + "/" + locale + "/LC_MESSAGES");
        candidates->push_back(directory + "/" + locale);
        candidates->push_back(directory);
    }
    if (const char* lc_path = std::getenv("LC_PATH"); lc_path != nullptr) {
        candidates->push_back(lc_path);
    }
    candidates->push_back(".");
}

}  // namespace

std::vector<std::string> KX_catalog_candidate_directories(
    const char* locale_name, const std::vector<std::string>& lookup_directories) {
    std::vector<std::string> candidates;
    // A null locale gives an empty list, so the search finds nothing.
    if (locale_name == nullptr) return candidates;
    const std::string locale = locale_name;
    append_candidates(&candidates, locale, lookup_directories);
    // The language alone is tried after the full name: "de_DE.UTF-8" adds the candidates for "de".
    if (const std::size_t underscore = locale.find('_'); underscore != std::string::npos) {
        append_candidates(&candidates, locale.substr(0, underscore), lookup_directories);
    }
    return candidates;
}

int KX_catalog_load_bytes(KX_catalog* catalog, std::string bytes) {
    if (catalog == nullptr) return EINVAL;
    // Releasing first means a failed load never leaves the previous catalog in the record.
    KX_catalog_release(catalog);
    const int status = KX_guard_no_memory(ENOMEM, [&] {
        catalog->bytes = std::move(bytes);
        catalog->size = catalog->bytes.size();
        const int layout = read_layout(catalog);
        if (layout != 0) return layout;
        // The reader views catalog->bytes, so it is made only after the bytes are moved in; the
        // header is read before indexing because it supplies the charset and plural rule.
        const CatalogReader reader(catalog->bytes, catalog->byte_swapped);
        read_header(catalog, reader);
        return index_translations(catalog, reader);
    });
    // Any failure, also one from a partly filled translation table, leaves the record empty.
    if (status != 0) KX_catalog_release(catalog);
    return status;
}

int KX_catalog_load_file(KX_catalog* catalog, const char* path) {
    if (catalog == nullptr) return EINVAL;
    // Released before the path check, so even a null path leaves the record empty.
    KX_catalog_release(catalog);
    if (path == nullptr) return EINVAL;
    std::string bytes;
    const int status = KX_guard_no_memory(ENOMEM, [&] { return read_whole_file(path, &bytes); });
    return status != 0 ? status : KX_catalog_load_bytes(catalog, std::move(bytes));
}

int KX_catalog_load_from(KX_catalog* catalog, const char* locale_name, const char* domain,
                         const std::vector<std::string>& lookup_directories) {
    if (catalog == nullptr) return EINVAL;
    KX_catalog_release(catalog);
    if (locale_name == nullptr || domain == nullptr) return EINVAL;
    // found is handed to KX_catalog_load_file inside this lambda, while the pool is still held.
    return KX_guard_no_memory(ENOMEM, [&] {
        const std::string file_name = std::string(domain) + ".mo";
        const std::vector<std::string> directories =
            KX_catalog_candidate_directories(locale_name, lookup_directories);
        KX_pool* raw_pool = nullptr;
        // A pool that cannot be created is reported as running out of memory.
        if (KX_pool_create(&raw_pool) != 0) return ENOMEM;
        const KX_pool_ptr pool(raw_pool);
        const char* found = nullptr;
        const int status =
            KX_find_file_in_path(&directories, file_name.c_str(), &found, pool.get());
        if (status == 0) return KX_catalog_load_file(catalog, found);
        // Only file-not-found becomes KX_ELOCALE_CATALOG_NOT_FOUND; other search statuses pass
        // through unchanged.
        if (status != KX_STATUS_FILE_NOT_FOUND) return status;
        return KX_ELOCALE_CATALOG_NOT_FOUND;
    });
}

const char* KX_catalog_get_string(const KX_catalog* catalog, const char* text, int32_t n) {
    if (catalog == nullptr || text == nullptr) return nullptr;
    // With the rule "nplurals=2; plural=n != 1;", n = 5 picks form 1 and n = 1 form 0; a catalog
    // without a rule always picks 0.
    const uint32_t form = n == -1 ? 0 : KX_plural_form_calculator_evaluate(&catalog->plural, n);
    // The transparent hash and std::equal_to<> let the lookup use a view of text without building
    // a std::string.
    const auto found = catalog->translations.find(std::string_view(text));
    // A missing key, a form beyond the stored ones, or an empty form all give null, so callers
    // fall back to their own text.
    if (found == catalog->translations.end() || form >= found->second.size() ||
        found->second[form].empty()) {
        return nullptr;
    }
    return found->second[form].c_str();
}

void KX_catalog_release(KX_catalog* catalog) {
    if (catalog == nullptr) return;
    *catalog = KX_catalog{};
}
