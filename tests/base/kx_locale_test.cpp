/*
 * Tests loading gettext MO catalogs and the process-wide translation layer built on them.
 * CatalogTest writes po text into a temp directory and compiles it with the external msgfmt tool.
 * Single catalogs are then loaded with KX_catalog_load_file or KX_catalog_load_from and checked
 * through expect_lookups. The KX_locale_* tests initialize the global locale, add lookup paths and
 * catalogs, and translate. The suite runs under C.UTF-8 and every test ends by terminating the
 * global locale, so each one starts uninitialized; damaged catalogs are made by patching header
 * numbers in a good file.
 */
#include "base/kx_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/kx_charset.h"
#include "base/kx_mo_catalog.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using skarpel::testing::read_file;
using skarpel::testing::TempDirTest;

// A Polish catalog with a three-form plural rule; "folder" leaves its middle form empty, and
// "file1" is an ordinary entry whose id resembles a plural key.
constexpr const char* kPolish = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=3; plural=n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2;\n"

msgid "file"
msgid_plural "files"
msgstr[0] "plik"
msgstr[1] "pliki"
msgstr[2] "plików"

msgid "file1"
msgstr "jeden plik"

msgid "folder"
msgid_plural "folders"
msgstr[0] "katalog"
msgstr[1] ""
msgstr[2] "katalogów"

msgid "Usage: %s"
msgstr "Użycie: %s"
)";

// A catalog text with one translation and the given header lines.
std::string single_entry(const std::string& header, const std::string& id, const std::string& str) {
    // The header text is inserted as it stands, so callers pass quoted po lines with escaped
    // newlines.
    return "msgid \"\"\nmsgstr \"\"\n" + header + "\nmsgid \"" + id + "\"\nmsgstr \"" + str + "\"\n";
}

class CatalogTest : public TempDirTest {
protected:
    // Converting translations needs a UTF-8 text code set, so the suite switches the C locale for
    // all its tests and goes back to "C" at the end.
    static void SetUpTestSuite() { ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    static void TearDownTestSuite() { std::setlocale(LC_ALL, "C"); }
    // Each test ends by stopping the process-wide locale, so the next one starts uninitialized.
    void TearDown() override { KX_locale_terminate(); }

    // Compiles catalog text with msgfmt into `mo_name` in the test directory; returns its path.
    std::string compile(const std::string& mo_name, const std::string& po_text,
                        const char* endianness = "little") {
        // mo_name may include subdirectories, whose parents are created; the po source is written
        // under the same name plus ".po".
        const std::string po = dir.write(mo_name + ".po", po_text);
        const std::string mo = dir.file(mo_name);
        std::filesystem::create_directories(std::filesystem::path(mo).parent_path());
        const skarpel::testing::ProcessResult msgfmt = skarpel::testing::run_process(
            {"msgfmt", std::string("--endianness=") + endianness, "-o", mo, po});
        // An EXPECT still returns the path after a msgfmt failure, so the load that follows fails
        // where it can be seen.
        EXPECT_TRUE(msgfmt.succeeded()) << msgfmt.describe();
        return mo;
    }
};

struct Lookup {
    const char* text;
    // n is the count that chooses a plural form; -1 is passed where no count applies.
    int32_t n;
    const char* expected;  // null: no translation
};

void expect_lookups(const KX_catalog& catalog, const std::vector<Lookup>& lookups,
                    const std::string& label) {
    for (const Lookup& l : lookups) {
        // A null expectation must come back as null, not as the text itself.
        const char* found = KX_catalog_get_string(&catalog, l.text, l.n);
        if (l.expected == nullptr) {
            EXPECT_EQ(found, nullptr) << label << " " << l.text << " n=" << l.n;
        } else {
            EXPECT_STREQ(found, l.expected) << label << " " << l.text << " n=" << l.n;
        }
    }
}

TEST_F(CatalogTest, PluralCatalogInBothByteOrders) {
    // For 22, n%10 is 2 and n%100 is 22, so it takes form 1; for 12, n%10 is 2 but n%100 is 12,
    // which is neither below 10 nor 20 or more, so it takes form 2.
    const std::vector<Lookup> lookups = {
        {"file", -1, "plik"},
        {"file", 1, "plik"},
        {"file", 2, "pliki"},
        {"file", 22, "pliki"},
        {"file", 5, "plików"},
        {"file", 12, "plików"},
        // A text that looks like another text's plural key keeps its own translation.
        {"file1", -1, "jeden plik"},
        {"file2", -1, nullptr},
        // An empty plural form is no translation; the other forms still are.
        {"folder", 2, nullptr},
        {"folder", 5, "katalogów"},
        {"Usage: %s", -1, "Użycie: %s"},
        {"files", -1, nullptr},
        {"", -1, nullptr},  // the header is not a translation
        {"missing", -1, nullptr},
    };
    // msgfmt writes the catalog in each byte order, and the loader must read both alike.
    for (const char* order : {"little", "big"}) {
        const std::string mo = compile(std::string(order) + ".mo", kPolish, order);
        KX_catalog catalog;
        ASSERT_EQ(KX_catalog_load_file(&catalog, mo.c_str()), 0) << order;
        EXPECT_EQ(catalog.charset, "UTF-8");
        EXPECT_EQ(catalog.plural.nplurals, 3u);
        expect_lookups(catalog, lookups, order);
        // After release the catalog holds nothing, and lookups return null rather than fail.
        KX_catalog_release(&catalog);
        EXPECT_TRUE(catalog.translations.empty());
        EXPECT_EQ(KX_catalog_get_string(&catalog, "file", -1), nullptr);
    }
}

TEST_F(CatalogTest, HeaderDecidesCharsetAndPluralRule) {
    struct HeaderCase {
        const char* name;
        std::string po;
        std::string charset;
        std::vector<Lookup> lookups;
    };
    // The broken-rule case shows the rule is not evaluated: n%10%3 would give 1 for n=1 and pick
    // "many", yet every count gets form 0.
    const std::string plural_entry =
        "\nmsgid \"day\"\nmsgid_plural \"days\"\nmsgstr[0] \"one\"\nmsgstr[1] \"many\"\n";
    // The Latin-1 translation comes back in UTF-8, the current code set, so its one accented byte
    // becomes two; the CHARSET placeholder leaves charset empty and the catalog still loads.
    const std::vector<HeaderCase> cases = {
        {"latin-1 catalog",
         single_entry("\"Content-Type: text/plain; charset=ISO-8859-1\\n\"", "coffee", "caf\xE9"),
         "ISO-8859-1",
         {{"coffee", -1, "caf\xC3\xA9"}}},
        {"placeholder charset",
         single_entry("\"Content-Type: text/plain; charset=CHARSET\\n\"", "a", "b"),
         "",
         {{"a", -1, "b"}}},
        {"broken rule uses form 0",
         single_entry("\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                      "\"Plural-Forms: nplurals=2; plural=n%10%3;\\n\"",
                      "a", "b") + plural_entry,
         "UTF-8",
         {{"day", 1, "one"}, {"day", 2, "one"}, {"day", 7, "one"}}},
        {"no rule uses form 0",
         single_entry("\"Content-Type: text/plain; charset=UTF-8\\n\"", "a", "b") + plural_entry,
         "UTF-8",
         {{"day", 2, "one"}}},
    };
    for (const HeaderCase& c : cases) {
        // Each case gets its own file, named after its label.
        const std::string mo = compile(std::string(c.name) + ".mo", c.po);
        KX_catalog catalog;
        ASSERT_EQ(KX_catalog_load_file(&catalog, mo.c_str()), 0) << c.name;
        EXPECT_EQ(catalog.charset, c.charset) << c.name;
        expect_lookups(catalog, c.lookups, c.name);
    }
}

TEST_F(CatalogTest, UnconvertibleTranslationFailsTheLoad) {
    const std::string mo = compile("polish.mo", kPolish);
    // In the plain C locale the text code set is ASCII, which cannot hold "plików".
    std::setlocale(LC_ALL, "C");
    KX_catalog catalog;
    // A failed conversion fails the whole load and leaves no translations behind.
    EXPECT_EQ(KX_catalog_load_file(&catalog, mo.c_str()), KX_ECONVERSION_FAILED);
    EXPECT_TRUE(catalog.translations.empty());
    // Restoring C.UTF-8 here runs even when the expectations above fail, since EXPECT does not
    // return.
    std::setlocale(LC_ALL, "C.UTF-8");
}

// Little-endian 32-bit number at `offset` of a catalog's bytes.
uint32_t number_at(const std::string& bytes, std::size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void set_number_at(std::string* bytes, std::size_t offset, uint32_t value) {
    std::memcpy(bytes->data() + offset, &value, sizeof value);
}

TEST_F(CatalogTest, DamagedCatalogsAreInvalid) {
    const std::string good = read_file(compile("good.mo", kPolish));
    ASSERT_GT(good.size(), 100u);
    // In the MO header, offset 8 holds the string count, 12 the offset of the original-string
    // table and 16 that of the translation table; each table entry is a length followed by an
    // offset.
    const uint32_t translations = number_at(good, 16);
    struct Damage {
        const char* name;
        std::function<void(std::string*)> apply;
    };
    // "28 bytes" keeps just the header, so the tables it names lie past the end; the last two
    // damages hit the second translation entry, whose length is at translations + 8 and its offset
    // at translations + 12.
    const std::vector<Damage> damages = {
        {"empty", [](std::string* b) { b->clear(); }},
        {"28 bytes", [](std::string* b) { b->resize(28); }},
        {"cut in half", [](std::string* b) { b->resize(b->size() / 2); }},
        {"last byte missing", [](std::string* b) { b->pop_back(); }},
        {"wrong magic", [](std::string* b) { (*b)[0] = 'X'; }},
        {"huge string count", [](std::string* b) { set_number_at(b, 8, 0x7FFFFFFF); }},
        {"table past end", [](std::string* b) { set_number_at(b, 12, 0xFFFFFFFC); }},
        {"translations past end",
         [](std::string* b) { set_number_at(b, 16, static_cast<uint32_t>(b->size())); }},
        {"string offset past end",
         [translations](std::string* b) { set_number_at(b, translations + 8 + 4, 0xFFFFFFF0); }},
        {"string length past end",
         [translations](std::string* b) { set_number_at(b, translations + 8, 0xFFFFFFF0); }},
    };
    for (const Damage& damage : damages) {
        std::string bytes = good;
        // Each damage starts from a fresh copy of the good bytes and rewrites the same file.
        damage.apply(&bytes);
        const std::string path = dir.write("damaged.mo", bytes);
        KX_catalog catalog;
        EXPECT_EQ(KX_catalog_load_file(&catalog, path.c_str()), KX_ELOCALE_CATALOG_INVALID)
            << damage.name;
        // A rejected file leaves the catalog empty.
        EXPECT_TRUE(catalog.translations.empty()) << damage.name;
    }
    KX_catalog catalog;
    // A missing file gives ENOENT rather than the invalid-catalog code; a null catalog gives
    // EINVAL.
    EXPECT_EQ(KX_catalog_load_file(&catalog, dir.file("absent.mo").c_str()), ENOENT);
    EXPECT_EQ(KX_catalog_load_file(nullptr, dir.file("absent.mo").c_str()), EINVAL);
}

// --- the process-wide locale -------------------------------------------------------------

TEST_F(CatalogTest, WithoutALocaleTextsComeBackUnchanged) {
    const char* text = "Usage: %s";
    EXPECT_FALSE(KX_locale_is_initialized());
    // Without a locale, translation returns the very pointer it was given.
    EXPECT_EQ(KX_locale_translate(text), text);
    EXPECT_EQ(KX_locale_get_string(text, "skarpel_locale_test"), text);
    EXPECT_EQ(KX_locale_translate(nullptr), nullptr);
    // Adding a catalog or a lookup path before initialization fails with EINVAL.
    EXPECT_EQ(KX_locale_add_catalog("skarpel_locale_test"), EINVAL);
    EXPECT_EQ(KX_locale_add_catalog_lookup_path(dir.path().c_str()), EINVAL);
}

TEST_F(CatalogTest, LifecycleAndTranslation) {
    compile("de/LC_MESSAGES/skarpel_locale_test.mo", kPolish);
    ASSERT_EQ(KX_locale_initialize("de_DE", "unused"), 0);
    EXPECT_TRUE(KX_locale_is_initialized());
    // A second initialize is refused rather than switching locales.
    EXPECT_EQ(KX_locale_initialize("fr_FR", nullptr), KX_ELOCALE_ALREADY_INITIALIZED);
    ASSERT_EQ(KX_locale_add_catalog_lookup_path(dir.path().c_str()), 0);

    const char* untranslated = "Usage: %s";
    // With no catalog added yet, lookups return the input pointer.
    EXPECT_EQ(KX_locale_translate(untranslated), untranslated);
    EXPECT_EQ(KX_locale_add_catalog("skarpel_locale_absent"), KX_ELOCALE_CATALOG_NOT_FOUND);
    // de_DE has no catalog; the language "de" has one.
    ASSERT_EQ(KX_locale_add_catalog("skarpel_locale_test"), 0);
    EXPECT_STREQ(KX_locale_translate(untranslated), "Użycie: %s");
    // A count of 5 picks form 2 under the catalog's plural rule.
    EXPECT_STREQ(KX_locale_get_string_ex("file", "files", 5, "skarpel_locale_test"), "plików");

    // After terminate, translation falls back to the input and the locale can be started again;
    // TearDown stops it once more.
    KX_locale_terminate();
    EXPECT_FALSE(KX_locale_is_initialized());
    EXPECT_EQ(KX_locale_translate(untranslated), untranslated);
    EXPECT_EQ(KX_locale_initialize("de_DE", nullptr), 0);
}

TEST_F(CatalogTest, CandidateDirectoriesInOrder) {
    struct Placement {
        const char* mo_path;
        const char* translation;
    };
    // Each row adds one more catalog in a directory searched before all earlier ones: the whole
    // list for the full locale name comes before the list for the language.
    const std::vector<Placement> placements = {
        {"lookup/de/skarpel_locale_test.mo", "in D/de"},
        {"lookup/de/LC_MESSAGES/skarpel_locale_test.mo", "in D/de/LC_MESSAGES"},
        {"lookup/skarpel_locale_test.mo", "in D"},
        {"lookup/de_DE/skarpel_locale_test.mo", "in D/de_DE"},
        {"lookup/de_DE/LC_MESSAGES/skarpel_locale_test.mo", "in D/de_DE/LC_MESSAGES"},
    };
    // Each round compiles one more catalog and loads afresh, and the newest file must win, so the
    // rows run from the directory searched last to the one searched first; "nothing here" does not
    // exist and is passed over.
    for (const Placement& placement : placements) {
        compile(placement.mo_path,
                single_entry("\"Content-Type: text/plain; charset=UTF-8\\n\"", "where",
                             placement.translation));
        KX_catalog catalog;
        ASSERT_EQ(KX_catalog_load_from(&catalog, "de_DE", "skarpel_locale_test",
                                       {dir.file("nothing here"), dir.file("lookup")}),
                  0);
        EXPECT_STREQ(KX_catalog_get_string(&catalog, "where", -1), placement.translation);
    }

    // Each locale name yields four directories per base, its LC_MESSAGES, itself, the base and
    // ".", with the full name before the language.
    const std::vector<std::string> expected = {
        "D/de_DE/LC_MESSAGES", "D/de_DE", "D", ".", "D/de/LC_MESSAGES", "D/de", "D", ".",
    };
    ::unsetenv("LC_PATH");
    // LC_PATH is cleared first, so the environment cannot change this list.
    EXPECT_EQ(KX_catalog_candidate_directories("de_DE", {"D"}), expected);
    ::setenv("LC_PATH", "/env", 1);
    // With LC_PATH set and no directories given, only LC_PATH and "." are searched for "de";
    // unsetting it afterwards keeps it from reaching other tests.
    EXPECT_EQ(KX_catalog_candidate_directories("de", {}), (std::vector<std::string>{"/env", "."}));
    ::unsetenv("LC_PATH");
}

TEST_F(CatalogTest, LookupFallbacks) {
    compile("de/skarpel_locale_first.mo",
            single_entry("\"Content-Type: text/plain; charset=UTF-8\\n\"", "shared", "first"));
    compile("de/skarpel_locale_second.mo",
            single_entry("\"Content-Type: text/plain; charset=UTF-8\\n\"", "shared", "second") +
                "\nmsgid \"only second\"\nmsgstr \"zweite\"\n");
    // Both catalogs sit in de/ under the test dir and are found through the lookup path.
    ASSERT_EQ(KX_locale_initialize("de", nullptr), 0);
    ASSERT_EQ(KX_locale_add_catalog_lookup_path(dir.path().c_str()), 0);
    ASSERT_EQ(KX_locale_add_catalog("skarpel_locale_first"), 0);
    ASSERT_EQ(KX_locale_add_catalog("skarpel_locale_second"), 0);

    struct Case {
        const char* text;
        const char* plural;
        int32_t n;
        const char* domain;
        const char* expected;
    };
    // Without a domain the catalogs are tried in the order added, and a named domain limits the
    // lookup to that catalog. When nothing matches and a plural is given, n of 1 returns the text
    // and other counts return the plural, -1 included, except that with no domain -1 returns the
    // text; an unknown domain also returns the text.
    const std::vector<Case> cases = {
        {"shared", nullptr, -1, nullptr, "first"},  // the catalog added first answers first
        {"only second", nullptr, -1, nullptr, "zweite"},
        {"shared", nullptr, -1, "skarpel_locale_second", "second"},
        {"missing", "missings", -1, "skarpel_locale_first", "missings"},
        {"missing", "missings", 1, "skarpel_locale_first", "missing"},
        {"missing", "missings", 3, "skarpel_locale_first", "missings"},
        {"missing", nullptr, 3, "skarpel_locale_first", "missing"},
        {"shared", nullptr, -1, "skarpel_locale_unknown_domain", "shared"},
        {"missing", "missings", -1, nullptr, "missing"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(KX_locale_get_string_ex(c.text, c.plural, c.n, c.domain), c.expected)
            << c.text << " " << c.n << " " << (c.domain ? c.domain : "no domain");
    }

    // Loading a domain again keeps what earlier lookups handed out readable.
    const char* before = KX_locale_get_string("shared", "skarpel_locale_first");
    ASSERT_EQ(KX_locale_add_catalog("skarpel_locale_first"), 0);
    // The pointer taken before the reload still reads "first".
    EXPECT_STREQ(before, "first");
}

}  // namespace
