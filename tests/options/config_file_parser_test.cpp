// The configuration-file parser on real files: line syntax, sections, limits, encodings and bad
// input.
#include "options/config_file_parser.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using skarpel::testing::TempDirTest;

// Option rows used by most tests: a string, a switch, a string array, a long and a second string,
// with one of each value type the parser handles. The END row ends the table.
const CmdLineDescRow kTable[] = {
    {CMDLINE_KIND_OPTION, "i", "install-dir", "Install dir", CMDLINE_TYPE_STRING, 0, nullptr},
    {CMDLINE_KIND_SWITCH, "", "log-append", "Append", CMDLINE_TYPE_NONE, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "add-var-pair", "Pairs", CMDLINE_TYPE_STRARRAY, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "retries", "Retries", CMDLINE_TYPE_LONG, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "proxy-host", "Proxy", CMDLINE_TYPE_STRING, 0, nullptr},
    {CMDLINE_KIND_END, "", "", "", 0, 0, nullptr},
};

// Fixture on a temporary directory. Each parse rewrites the same file name, so path_ is always the
// file of the last parse and errors() shows that parse only.
class ConfigFile : public TempDirTest {
protected:
    // Parses `path` with `table`; the parser stays for inspection.
    int parse_path(const std::string& path, const CmdLineDescRow* table = kTable) {
        // Destroys the parser left by any earlier parse before initialising it again, so each call
        // starts with no options, flags or error text carried over.
        CmdLineParser_Destructor(&parser_);
        EXPECT_EQ(ConfigFileParser_InitConstructor(&parser_, KX_string::from(path)), 0);
        EXPECT_EQ(CmdLineParser_SetDesc2(&parser_, table), 0);
        // Unknown-option collection is switched on after the description is set and before Parse.
        // Tests set allow_unknown_ before calling parse().
        if (allow_unknown_) ConfigFileParser_AllowUnknownOptions(&parser_);
        return ConfigFileParser_Parse(&parser_);
    }
    int parse(const std::string& content, const CmdLineDescRow* table = kTable) {
        // The content is written as raw bytes, NULs and byte-order marks included, so encodings
        // and stray bytes reach the parser unchanged.
        path_ = dir.write("skarpel.conf", content);
        return parse_path(path_, table);
    }
    std::string errors() const { return parser_.errorText.str(); }
    // `format` with every "{f}" replaced by the file's path.
    std::string expected(std::string format) const {
        for (std::size_t at = format.find("{f}"); at != std::string::npos; at = format.find("{f}")) {
            format.replace(at, 3, path_);
        }
        return format;
    }
    std::string text_value(const char* name) const {
        // The tests rely on the lookup leaving this sentinel when the option is not found, so
        // "<absent>" in a case means "not found".
        KX_string value = KX_string::from("<absent>");
        CmdLineParser_HasFoundOptStr2(&parser_, name, &value);
        return value.str();
    }

    ConfigFileParser parser_;
    std::string path_;
    bool allow_unknown_ = false;
};

// One line-syntax case: the file's bytes, the expected return code, the exact error text (empty
// when there is none) and the expected install-dir. A null install_dir skips the value check; it
// is used for values too long to spell out.
struct LineCase {
    std::string content;
    int rc;
    const char* errors;       // "{f}" stands for the file's path
    const char* install_dir;  // expected value, or "<absent>"
};

TEST_F(ConfigFile, LineSyntax) {
    const std::string long_value(8192 - 13, 'a');  // "install-dir=" + value + LF = 8192 bytes
    // The passing cases show several rules. Blanks around the separator, trailing blanks and CR
    // are trimmed, and a blank alone can separate name and value. Only the first '=' splits,
    // quotes are kept, and a later line overrides an earlier one. Names match whatever their case,
    // and '#' starts a comment only at the start of a line. A separator with an empty value, an
    // empty name, an unknown name or a section header the table does not know is a line error. A
    // name alone goes on to the command-line check.
    const LineCase cases[] = {
        {"# only comments\n\n   \n\t# and blanks\n", 0, "", "<absent>"},
        {"", 0, "", "<absent>"},
        {"install-dir=/opt/x", 0, "", "/opt/x"},  // no line end after the last line
        {"install-dir = /opt/x\n", 0, "", "/opt/x"},
        {"install-dir /opt/x\n", 0, "", "/opt/x"},
        {"  install-dir\t=\t/opt/my x \t\r\n", 0, "", "/opt/my x"},
        {"install-dir=\"/opt/x\"\n", 0, "", "\"/opt/x\""},
        {"install-dir=a=b\n", 0, "", "a=b"},
        {"install-dir = = x\n", 0, "", "= x"},
        {"install-dir=one\r\ninstall-dir=two\r\n", 0, "", "two"},
        {"INSTALL-DIR=/opt/x # not a comment\n", 0, "", "/opt/x # not a comment"},
        {"\xEF\xBB\xBFinstall-dir=/bom\n", 0, "", "/bom"},
        {"install-dir=" + long_value + "\n", 0, "", nullptr},
        {"install-dir=" + long_value + "b", 0, "", nullptr},  // 8192 bytes without a line end
        // Malformed lines name their line.
        {"retries=3\ninstall-dir=\n", CONFIG_FILE_PARSE_ERROR,
         "Error parsing the configuration file '{f}' at line '2'.\n", "<absent>"},
        {"# c\n=x\n", CONFIG_FILE_PARSE_ERROR,
         "Error parsing the configuration file '{f}' at line '2'.\n", "<absent>"},
        {"install-dir =  \n", CONFIG_FILE_PARSE_ERROR,
         "Error parsing the configuration file '{f}' at line '1'.\n", "<absent>"},
        {"\n\nunknown=1\n", CONFIG_FILE_PARSE_ERROR,
         "Error parsing the configuration file '{f}' at line '3'.\n", "<absent>"},
        {"[proxy]\n", CONFIG_FILE_PARSE_ERROR,
         "Error parsing the configuration file '{f}' at line '1'.\n", "<absent>"},
        {"[]\n", CONFIG_FILE_PARSE_ERROR,
         "Error parsing the configuration file '{f}' at line '1'.\n", "<absent>"},
        {"[proxy\n", CONFIG_FILE_PARSE_ERROR,
         "Error parsing the configuration file '{f}' at line '1'.\n", "<absent>"},
        {std::string("install-dir=/x\nretries=1\0\n", 26), CONFIG_FILE_PARSE_ERROR,
         "Error parsing the configuration file '{f}' at line '2'.\n", "<absent>"},
        {"install-dir=" + long_value + "bb", CONFIG_FILE_PARSE_ERROR,
         "Error parsing the configuration file '{f}'. Line '1' too long.\n", "<absent>"},
        {"\n\ninstall-dir=" + long_value + "b\n", CONFIG_FILE_PARSE_ERROR,
         "Error parsing the configuration file '{f}'. Line '3' too long.\n", "<absent>"},
        // Options are then checked by the command-line parse.
        {"log-append=1\n", CONFIG_FILE_PARSE_ERROR, "Option 'log-append' does not require a value.\n",
         "<absent>"},
        {"install-dir\n", CONFIG_FILE_PARSE_ERROR, "Option 'install-dir' requires a value.\n",
         "<absent>"},
        {"retries=many\n", CONFIG_FILE_PARSE_ERROR,
         "'many' is not a correct numeric value for option 'retries'.\n", "<absent>"},
        // Encodings.
        {std::string("\xFF\xFEi\0n\0", 6), CONFIG_FILE_PARSE_ERROR,
         "Encoding for configuration file '{f}' is not supported\n", "<absent>"},
        {std::string("\xFE\xFF\0i\0n", 6), CONFIG_FILE_PARSE_ERROR,
         "Encoding for configuration file '{f}' is not supported\n", "<absent>"},
        {std::string("i\0n\0s\0", 6), CONFIG_FILE_PARSE_ERROR,
         "Error parsing the configuration file '{f}' at line '1'.\n", "<absent>"},
    };
    for (const LineCase& c : cases) {
        // Only the first 40 bytes label a failure, which keeps the 8 KiB cases readable.
        const std::string label = c.content.substr(0, 40);
        EXPECT_EQ(parse(c.content), c.rc) << label;
        EXPECT_EQ(errors(), expected(c.errors)) << label;
        if (c.install_dir != nullptr) {
            EXPECT_EQ(text_value("install-dir"), c.install_dir) << label;
        }
    }
}

TEST_F(ConfigFile, SwitchesListsAndNumbers) {
    // A switch with no value, an array option given twice and a long separated by a blank. Array
    // values keep every '=' after the first.
    ASSERT_EQ(parse("log-append\nadd-var-pair=A=1\nretries 4\nadd-var-pair = B=2\n"), 0) << errors();
    EXPECT_TRUE(CmdLineParser_HasFoundOpt2(&parser_, "log-append"));
    int32_t retries = 0;
    EXPECT_TRUE(CmdLineParser_HasFoundOptLong2(&parser_, "retries", &retries));
    EXPECT_EQ(retries, 4);
    KX_strarray* pairs = nullptr;
    ASSERT_TRUE(CmdLineParser_HasFoundOptArrayStr2(&parser_, "add-var-pair", &pairs));
    ASSERT_EQ(KX_dynarray_count_get(pairs), 2);
    EXPECT_EQ(KX_strarray_item_get(pairs, 0), "A=1");
    EXPECT_EQ(KX_strarray_item_get(pairs, 1), "B=2");

    // Parsing again starts from the file alone, not from the options of the last parse.
    ASSERT_EQ(ConfigFileParser_Parse(&parser_), 0);
    // Still 2, not 4: the second parse does not add to the values of the first.
    EXPECT_EQ(KX_dynarray_count_get(pairs), 2);
    // 5 is argument 0 (an empty program name, see the lifecycle test) plus one argument for each
    // of the four option lines.
    EXPECT_EQ(CmdLineParser_GetArgumentsCount(&parser_), 5);
}

// Each case first parses a good file, then breaks the file in place and parses again with the same
// parser. The earlier options must all be gone, whether the failure is a line error, an
// unsupported encoding or an open error.
TEST_F(ConfigFile, FailedReadLeavesNoOptionsOfAnEarlierParse) {
    struct Case {
        const char* name;
        const char* content;  // null: the file is removed
        int rc;
    };
    const Case cases[] = {
        {"malformed line", "install-dir=/new\n=x\n", CONFIG_FILE_PARSE_ERROR},
        {"UTF-16 mark", "\xFF\xFEx", CONFIG_FILE_PARSE_ERROR},
        {"missing file", nullptr, ENOENT},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(parse("install-dir=/old\nlog-append\nadd-var-pair=A=1\n"), 0) << errors();
        if (c.content != nullptr) {
            // Same file name as in parse(), so this overwrites the file whose path the parser
            // already holds.
            dir.write("skarpel.conf", c.content);
        } else {
            std::filesystem::remove(path_);
        }
        EXPECT_EQ(ConfigFileParser_Parse(&parser_), c.rc) << c.name;
        EXPECT_EQ(text_value("install-dir"), "<absent>") << c.name;
        EXPECT_FALSE(CmdLineParser_HasFoundOpt2(&parser_, "log-append")) << c.name;
        EXPECT_FALSE(CmdLineParser_HasFoundOpt2(&parser_, "add-var-pair")) << c.name;
    }
}

// 5000 lines span many reads, and the last line has no line end but must still be seen.
TEST_F(ConfigFile, ManyLinesAcrossReadChunks) {
    std::string content;
    const int count = 5000;
    for (int i = 0; i < count; ++i) content += "add-var-pair=name" + std::to_string(i) + "=value\n";
    content += "install-dir=/last";
    ASSERT_EQ(parse(content), 0) << errors();
    KX_strarray* pairs = nullptr;
    ASSERT_TRUE(CmdLineParser_HasFoundOptArrayStr2(&parser_, "add-var-pair", &pairs));
    ASSERT_EQ(KX_dynarray_count_get(pairs), count);
    // Index 4321 checks that file order is kept deep into the file.
    EXPECT_EQ(KX_strarray_item_get(pairs, 4321), "name4321=value");
    EXPECT_EQ(text_value("install-dir"), "/last");

    // A line that ends exactly where the first read chunk ends.
    std::string exact = "install-dir=" + std::string(1023 - 13, 'x') + "\n";
    ASSERT_EQ(exact.size(), 1023u);
    ASSERT_EQ(parse(exact + "retries=2\n"), 0) << errors();
    EXPECT_EQ(text_value("install-dir"), std::string(1023 - 13, 'x'));
}

TEST_F(ConfigFile, FileSizesAroundTheReadChunks) {
    // Files whose size meets a read chunk or the grown buffer, with and without a final line end,
    // with and without a byte-order mark; the last line must always be read.
    for (const std::size_t size : {1022u, 1023u, 1024u, 1025u, 11263u, 11264u, 11265u, 12287u}) {
        for (const bool line_end : {false, true}) {
            for (const bool mark : {false, true}) {
                std::string content = mark ? "\xEF\xBB\xBF" : "";
                const std::string filler = "# filler line of the configuration\n";
                while (content.size() + filler.size() + 40 < size) content += filler;
                std::string last = "install-dir=";
                // The line-end byte is subtracted too, so the total equals size exactly, as the
                // assertion below checks.
                const std::size_t room = size - content.size() - last.size() - (line_end ? 1 : 0);
                last += std::string(room, 'v');
                content += last + (line_end ? "\n" : "");
                ASSERT_EQ(content.size(), size);
                const std::string label = std::to_string(size) + (line_end ? " LF" : "") +
                                          (mark ? " BOM" : "");
                EXPECT_EQ(parse(content), 0) << label << ": " << errors();
                EXPECT_EQ(text_value("install-dir"), std::string(room, 'v')) << label;
            }
        }
    }
}

// The two "server" rows differ only in the last column, the section: "" is the top level and
// "proxy" is the [proxy] section. The help switch carries CMDLINE_FLAG_HELP.
const CmdLineDescRow kSectionTable[] = {
    {CMDLINE_KIND_OPTION, "", "server", "Server", CMDLINE_TYPE_STRING, 0, ""},
    {CMDLINE_KIND_OPTION, "", "server", "Proxy server", CMDLINE_TYPE_STRING, 0, "proxy"},
    {CMDLINE_KIND_SWITCH, "", "help", "Help", CMDLINE_TYPE_NONE, CMDLINE_FLAG_HELP, ""},
    {CMDLINE_KIND_END, "", "", "", 0, 0, nullptr},
};

TEST_F(ConfigFile, SectionsSelectOptionsWhenMatchingIsOn) {
    const std::string path = dir.write("s.conf", "server=a\n[proxy]\nserver = b\n");
    ASSERT_EQ(ConfigFileParser_InitConstructor(&parser_, KX_string::from(path)), 0);
    ASSERT_EQ(CmdLineParser_SetDesc2(&parser_, kSectionTable), 0);
    // The flag is added after the description and before Parse. With it, the line after [proxy]
    // binds to the proxy row, and each section's value is looked up separately.
    CmdLineParser_FlagAdd(&parser_, CMDLINE_PARSER_FLAG_MATCH_SECTION);
    ASSERT_EQ(ConfigFileParser_Parse(&parser_), 0) << errors();
    KX_string value;
    ASSERT_TRUE(CmdLineParser_HasFoundOptSectionStr2(&parser_, "server", "", &value));
    EXPECT_EQ(value, "a");
    ASSERT_TRUE(CmdLineParser_HasFoundOptSectionStr2(&parser_, "server", "proxy", &value));
    EXPECT_EQ(value, "b");

    // Without matching, a known section only changes the argument's section.
    EXPECT_EQ(parse("[proxy]\nserver=c\nhelp\n", kSectionTable), CMDLINE_PARSE_HELP);
    EXPECT_EQ(text_value("server"), "c");
}

TEST_F(ConfigFile, UnknownOptionsCollectedWhenAllowed) {
    allow_unknown_ = true;
    // Unknown names no longer fail their line. They are gathered in file order into two parallel
    // arrays, and a name-only line gives an empty value. Known options parse as usual.
    ASSERT_EQ(parse("color = blue\nverbose\ninstall-dir=/x\n"), 0) << errors();
    EXPECT_EQ(text_value("install-dir"), "/x");
    KX_strarray* names = nullptr;
    KX_strarray* values = nullptr;
    ASSERT_TRUE(ConfigFileParser_GetUnknownOptions(&parser_, &names, &values));
    ASSERT_EQ(KX_dynarray_count_get(names), 2);
    ASSERT_EQ(KX_dynarray_count_get(values), 2);
    EXPECT_EQ(KX_strarray_item_get(names, 0), "color");
    EXPECT_EQ(KX_strarray_item_get(values, 0), "blue");
    EXPECT_EQ(KX_strarray_item_get(names, 1), "verbose");
    EXPECT_EQ(KX_strarray_item_get(values, 1), "");

    ASSERT_EQ(parse("install-dir=/x\n"), 0);
    // A later parse with no unknown names reports none, so the collection does not carry over
    // between parses.
    EXPECT_FALSE(ConfigFileParser_GetUnknownOptions(&parser_, &names, &values));
}

TEST_F(ConfigFile, BadInputGivesTheDocumentedMessageAndCode) {
    // The fixed seed makes the 64 KiB of random bytes the same on every run.
    std::mt19937 random(1234);
    std::string garbage(64 * 1024, '\0');
    for (char& byte : garbage) byte = static_cast<char>(random() & 0xFF);
    garbage[0] = 'x';  // not a byte-order mark

    struct Case {
        const char* name;
        std::string content;
        const char* errors;
    };
    const Case cases[] = {
        {"binary garbage", garbage, "Error parsing the configuration file '{f}' at line '1'.\n"},
        {"only NUL bytes", std::string(4096, '\0'),
         "Error parsing the configuration file '{f}' at line '1'.\n"},
        {"ten megabyte line", "install-dir=" + std::string(10 * 1024 * 1024, 'v') + "\n",
         "Error parsing the configuration file '{f}'. Line '1' too long.\n"},
        {"UTF-16 text", std::string("\xFF\xFE#\0 \0c\0\n\0", 10),
         "Encoding for configuration file '{f}' is not supported\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.content), CONFIG_FILE_PARSE_ERROR) << c.name;
        EXPECT_EQ(errors(), expected(c.errors)) << c.name;
    }

    // The file is never written, so opening it fails with ENOENT.
    path_ = dir.file("missing.conf");
    EXPECT_EQ(parse_path(path_), ENOENT);
    EXPECT_EQ(errors(), expected("Can't open configuration file {f}\n"));

    path_ = dir.path().string();
    // Opening the temporary directory itself gives EISDIR, with the same message as a missing
    // file.
    EXPECT_EQ(parse_path(path_), EISDIR);
    EXPECT_EQ(errors(), expected("Can't open configuration file {f}\n"));
    // Only argument 0 remains after the open failure.
    EXPECT_EQ(CmdLineParser_GetArgumentsCount(&parser_), 1);  // no partial options
}

// A heap parser owned by a unique_ptr. A fresh parser holds one empty argument 0, and
// SetConfigFile replaces the stored path. The destructor is called with null, while Parse and
// InitConstructor refuse a null parser with an error code.
TEST(ConfigFileLifecycle, HeapParserAndNullArguments) {
    std::unique_ptr<ConfigFileParser> parser;
    ASSERT_EQ(ConfigFileParser_Constructor(&parser, KX_string::from("x.conf")), 0);
    EXPECT_EQ(CmdLineParser_GetArgumentsCount(parser.get()), 1);
    EXPECT_EQ(CmdLineParser_GetArgument(parser.get(), 0), "");
    ASSERT_EQ(ConfigFileParser_SetConfigFile(parser.get(), KX_string::from("y.conf")), 0);
    EXPECT_EQ(parser->configFile, "y.conf");
    ConfigFileParser_Destructor(parser.get());
    ConfigFileParser_Destructor(nullptr);
    EXPECT_EQ(ConfigFileParser_Parse(nullptr), 22);
    EXPECT_EQ(ConfigFileParser_InitConstructor(nullptr, KX_string()), 22);
}

}  // namespace
