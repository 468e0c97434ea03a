// Messages pass through the locale catalogs, and a translated format is never used as a printf
// format: conversions it adds or changes cannot read arguments that are not there.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/kx_locale.h"
#include "options/cmdline_parser.h"
#include "options/config_file_parser.h"
#include "support/child_process.h"
#include "support/print_capture.h"
#include "support/temp_dir.h"

namespace {

using skarpel::testing::capture_printf;
using skarpel::testing::printed;

using skarpel::testing::TempDirTest;

// A catalog that breaks the conversions of several formats.
constexpr const char* kCatalog = R"(msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "Unknown long option '%s'."
msgstr "Option longue inconnue '%s' %s %n %x %%."

msgid "'%s' is not a correct numeric value for option '%s'."
msgstr "Option '%3$s' : '%s' n'est pas un nombre."

msgid "Error parsing the configuration file '%s' at line '%i'."
msgstr "Ligne %i de '%s' incorrecte."

msgid "Usage: %s"
msgstr "Utilisation : %s %s"
)";

// Before each test, msgfmt compiles the catalog, the locale is set to fr_FR and the temporary
// directory becomes a catalog search path, so the "skarpel" catalog loads from there. TearDown
// terminates the locale after each test.
class TranslatedMessages : public TempDirTest {
protected:
    void SetUp() override {
        dir.write("skarpel.po", kCatalog);
        const skarpel::testing::ProcessResult msgfmt = skarpel::testing::run_process(
            {"msgfmt", "-o", dir.file("skarpel.mo"), dir.file("skarpel.po")});
        ASSERT_TRUE(msgfmt.succeeded()) << msgfmt.describe();
        ASSERT_EQ(KX_locale_initialize("fr_FR", nullptr), 0);
        ASSERT_EQ(KX_locale_add_catalog_lookup_path(dir.path().c_str()), 0);
        ASSERT_EQ(KX_locale_add_catalog("skarpel"), 0);
    }
    void TearDown() override { KX_locale_terminate(); }
};

// A single long option is enough to produce both an unknown-option error and a bad-number error.
const CmdLineDescRow kTable[] = {
    {CMDLINE_KIND_OPTION, "", "retries", "Retries", CMDLINE_TYPE_LONG, 0, nullptr},
    {CMDLINE_KIND_END, "", "", "", 0, 0, nullptr},
};

TEST_F(TranslatedMessages, ParseErrorsUseTheCatalogSafely) {
    struct Case {
        const char* argument;
        const char* errors;
    };
    // The expected texts show how a translated format is filled. The first %s takes the option
    // name and the added %s takes nothing. %n, %x and the positional %3$s stay as literal text,
    // and %% becomes one %.
    const Case cases[] = {
        {"--bogus", "Option longue inconnue 'bogus'  %n %x %.\n"},
        {"--retries=x", "Option '%3$s' : 'x' n'est pas un nombre.\n"},
    };
    for (const Case& c : cases) {
        CmdLineParser parser;
        ASSERT_EQ(CmdLineParser_InitConstructor(&parser), 0);
        ASSERT_EQ(CmdLineParser_SetDesc2(&parser, kTable), 0);
        const char* argv[] = {"skarpel", c.argument};
        ASSERT_EQ(CmdLineParser_SetCmdLine(&parser, 2, argv), 0);
        EXPECT_EQ(CmdLineParser_Parse(&parser), CMDLINE_PARSE_ERROR);
        EXPECT_EQ(parser.errorText, c.errors);
        // printed() accumulates, so it is cleared before the usage text is captured.
        printed().clear();
        CmdLineParser_PrintUsage(&parser, capture_printf);
        // The translated "Usage" line puts the program name in the first %s and leaves the added
        // %s empty. The "[" is the start of what follows the synopsis.
        EXPECT_EQ(printed().substr(0, 24), "Utilisation : skarpel  [") << printed();
        CmdLineParser_Destructor(&parser);
    }
}

TEST_F(TranslatedMessages, ConfigurationFileMessages) {
    const std::string path = dir.write("bad.conf", "\nretries\nnothing=1\n");
    ConfigFileParser parser;
    ASSERT_EQ(ConfigFileParser_InitConstructor(&parser, KX_string::from(path)), 0);
    ASSERT_EQ(CmdLineParser_SetDesc2(&parser, kTable), 0);
    EXPECT_EQ(ConfigFileParser_Parse(&parser), CONFIG_FILE_PARSE_ERROR);
    // The arguments are filled in order, whatever order the translation wanted.
    EXPECT_EQ(parser.errorText, "Ligne " + path + " de '3' incorrecte.\n");
}

}  // namespace
