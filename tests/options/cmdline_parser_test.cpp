// The command-line parse: accepted forms, value checks, error messages and result codes.
#include "options/cmdline_parser.h"
#include "support/print_capture.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace {

using skarpel::testing::capture_printf;
using skarpel::testing::printed;

// The row index counts every row, the extra text line included, so install-dir is row 3; the END
// row closes the table, and the last field is the row's section, none here.
const CmdLineDescRow kTable[] = {
    {CMDLINE_KIND_SWITCH, "q", "quiet", "Quiet", CMDLINE_TYPE_NONE, 0, nullptr},
    {CMDLINE_KIND_SWITCH, "h", "help", "Help", CMDLINE_TYPE_NONE, CMDLINE_FLAG_HELP, nullptr},
    {CMDLINE_KIND_EXTRA_LINE, "", "", "\nValues :", CMDLINE_TYPE_NONE, 0, nullptr},
    {CMDLINE_KIND_OPTION, "i", "install-dir", "Install dir", CMDLINE_TYPE_STRING, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "add-var-pair", "Pairs", CMDLINE_TYPE_STRARRAY, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "limit", "Limit", CMDLINE_TYPE_LONG, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "size", "Size", CMDLINE_TYPE_INT64, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "count", "Count", CMDLINE_TYPE_UINT64, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "flag", "Flag", CMDLINE_TYPE_BOOL, 0, nullptr},
    {CMDLINE_KIND_END, "", "", "", 0, 0, nullptr},
};

// A parser over kTable with the given arguments (the program name is added).
class Parsed {
public:
    // Prepends the program name so the given arguments become argv[1] onward; setup failures are
    // recorded without stopping the case.
    explicit Parsed(const std::vector<const char*>& args, const CmdLineDescRow* table = kTable) {
        EXPECT_EQ(CmdLineParser_InitConstructor(&parser), 0);
        EXPECT_EQ(CmdLineParser_SetDesc2(&parser, table), 0);
        std::vector<const char*> argv{"/usr/bin/prog"};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_EQ(CmdLineParser_SetCmdLine(&parser, static_cast<int>(argv.size()), argv.data()), 0);
    }
    ~Parsed() { CmdLineParser_Destructor(&parser); }

    int parse() { return CmdLineParser_Parse(&parser); }
    std::string errors() const { return parser.errorText.str(); }

    CmdLineParser parser;
};

struct ParseCase {
    std::vector<const char*> args;
    int rc;
    const char* errors;
};

TEST(CmdLineParse, ResultsAndMessages) {
    // Messages gather in errorText, each ending in a newline by default. A blank after '=' is
    // dropped, long names match in any case, "-iq" is refused rather than split, and "--=x" is
    // reported with the text after the first switch character. This table has no parameter rows,
    // so any free argument, "-" or anything after "--" is unexpected. Help gives
    // CMDLINE_PARSE_HELP with no message unless another error occurs, which then decides the
    // result.
    const ParseCase cases[] = {
        // A long option's value must be joined with "="; the scan stops at the first such error.
        {{"--install-dir", "/tmp"}, CMDLINE_PARSE_ERROR, "Option 'install-dir' requires a value.\n"},
        {{"--install-dir=/tmp"}, 0, ""},
        {{"--install-dir= /tmp"}, 0, ""},
        {{"--INSTALL-DIR=/tmp"}, 0, ""},
        {{"-i"}, CMDLINE_PARSE_ERROR, "Option 'i' requires a value.\n"},
        {{"-i", "/tmp"}, 0, ""},
        {{"-iq"}, CMDLINE_PARSE_ERROR, "Invalid option '-iq'.\n"},
        {{"-x"}, CMDLINE_PARSE_ERROR, "Unknown option 'x'.\n"},
        // Errors that let the scan go on.
        {{"--quiet=1", "--bogus"}, CMDLINE_PARSE_ERROR,
         "Option 'quiet' does not require a value.\nUnknown long option 'bogus'.\n"},
        {{"--=x", "--", "p"}, CMDLINE_PARSE_ERROR,
         "Invalid option '-=x'.\nUnexpected parameter 'p'.\n"},
        {{"--install-dir="}, CMDLINE_PARSE_ERROR, "Option 'install-dir' requires a value.\n"},
        {{"--add-var-pair="}, CMDLINE_PARSE_ERROR, "Option 'add-var-pair' requires a value.\n"},
        // 32-bit values refuse both extremes.
        {{"--limit=2147483646"}, 0, ""},
        {{"--limit=-2147483647"}, 0, ""},
        {{"--limit=2147483647"}, CMDLINE_PARSE_ERROR,
         "'2147483647' is not a correct numeric value for option 'limit'.\n"},
        {{"--limit=-2147483648"}, CMDLINE_PARSE_ERROR,
         "'-2147483648' is not a correct numeric value for option 'limit'.\n"},
        {{"--limit=12abc"}, CMDLINE_PARSE_ERROR,
         "'12abc' is not a correct numeric value for option 'limit'.\n"},
        {{"--limit=0x10"}, CMDLINE_PARSE_ERROR,
         "'0x10' is not a correct numeric value for option 'limit'.\n"},
        {{"--size=-9223372036854775807"}, 0, ""},
        {{"--size=9223372036854775808"}, CMDLINE_PARSE_ERROR,
         "'9223372036854775808' is not a correct numeric value for option 'size'.\n"},
        {{"--count=-1"}, CMDLINE_PARSE_ERROR,
         "'-1' is not a correct numeric value for option 'count'.\n"},
        {{"--flag=1"}, 0, ""},
        {{"--flag=2"}, CMDLINE_PARSE_ERROR, "'2' is not a correct numeric value for option 'flag'.\n"},
        {{"--flag=yes"}, CMDLINE_PARSE_ERROR,
         "'yes' is not a correct numeric value for option 'flag'.\n"},
        // Parameters.
        {{"plain", "-q"}, CMDLINE_PARSE_ERROR, "Unexpected parameter 'plain'.\n"},
        {{"-"}, CMDLINE_PARSE_ERROR, "Unexpected parameter '-'.\n"},
        {{"--", "-q"}, CMDLINE_PARSE_ERROR, "Unexpected parameter '-q'.\n"},
        // Help.
        {{"-h"}, CMDLINE_PARSE_HELP, ""},
        {{"--help", "--quiet"}, CMDLINE_PARSE_HELP, ""},
        {{"--help", "--quiet=x"}, CMDLINE_PARSE_ERROR, "Option 'quiet' does not require a value.\n"},
        // Message arguments are texts, never formats.
        {{"--%s%n%x"}, CMDLINE_PARSE_ERROR, "Unknown long option '%s%n%x'.\n"},
    };
    // 32-bit values accept -2147483647 to 2147483646; size accepts -9223372036854775807 but
    // refuses 9223372036854775808; count refuses a negative value; flag accepts 1 but refuses 2
    // and yes. Each case gets a fresh parser, so nothing carries over.
    for (const ParseCase& c : cases) {
        Parsed p(c.args);
        const std::string label = c.args.empty() ? "" : c.args.front();
        EXPECT_EQ(p.parse(), c.rc) << label;
        EXPECT_EQ(p.errors(), c.errors) << label;
    }
}

struct ValueCase {
    std::vector<const char*> args;
    const char* name;
    const char* text;
};

TEST(CmdLineParse, TextValues) {
    // Lookups by short or long name find the same option. -i takes the next argument whatever it
    // looks like, even --quiet; a repeated option keeps its last value; only the first '=' splits
    // name from value. When the option is not found the output keeps "untouched".
    const ValueCase cases[] = {
        {{"--install-dir=/tmp"}, "install-dir", "/tmp"},
        {{"--install-dir= /tmp"}, "install-dir", "/tmp"},
        {{"--install-dir =/tmp"}, "install-dir", nullptr},  // the name holds the blank: unknown
        {{"--INSTALL-DIR=/tmp"}, "i", "/tmp"},
        {{"-i", "/tmp"}, "install-dir", "/tmp"},
        {{"-i", "--quiet"}, "i", "--quiet"},
        {{"--install-dir=a=b c"}, "install-dir", "a=b c"},
        {{"--install-dir=one", "-i", "two"}, "install-dir", "two"},
        {{"--quiet"}, "install-dir", nullptr},
    };
    for (const ValueCase& c : cases) {
        Parsed p(c.args);
        p.parse();
        KX_string value = KX_string::from("untouched");
        const bool found = CmdLineParser_HasFoundOptStr2(&p.parser, c.name, &value);
        EXPECT_EQ(found, c.text != nullptr) << c.args.front();
        EXPECT_EQ(value.str(), c.text != nullptr ? c.text : "untouched") << c.args.front();
    }
}

TEST(CmdLineParse, NumbersAndSwitches) {
    Parsed p({"--limit=-2147483647", "--size=-5", "--count=7", "--flag=1", "-q", "--quiet"});
    ASSERT_EQ(p.parse(), 0) << p.errors();
    // limit is read into a 32-bit integer, and count, an unsigned option, through the Int64
    // lookup; giving -q and --quiet together is accepted.
    int32_t limit = 0;
    int64_t size = 0;
    int64_t count = 0;
    bool flag = false;
    EXPECT_TRUE(CmdLineParser_HasFoundOptLong2(&p.parser, "limit", &limit));
    EXPECT_EQ(limit, -2147483647);
    EXPECT_TRUE(CmdLineParser_HasFoundOptInt642(&p.parser, "size", &size));
    EXPECT_EQ(size, -5);
    EXPECT_TRUE(CmdLineParser_HasFoundOptInt642(&p.parser, "count", &count));
    EXPECT_EQ(count, 7);
    EXPECT_TRUE(CmdLineParser_HasFoundOptBool2(&p.parser, "flag", &flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(CmdLineParser_HasFoundOpt2(&p.parser, "quiet"));
    // "Q" finds the switch whose short name is q, as names match in any case without the
    // case-sensitive flag.
    EXPECT_TRUE(CmdLineParser_HasFoundOpt(&p.parser, KX_string::from("Q")));
    EXPECT_FALSE(CmdLineParser_HasFoundOpt2(&p.parser, "help"));
    // A null name or a null output makes each lookup return false.
    EXPECT_FALSE(CmdLineParser_HasFoundOpt2(&p.parser, nullptr));
    EXPECT_FALSE(CmdLineParser_HasFoundOptLong2(&p.parser, "limit", nullptr));
    EXPECT_FALSE(CmdLineParser_HasFoundOptStr2(&p.parser, "nothing", nullptr));
}

TEST(CmdLineParse, ListOptionCollectsEveryValueAndIsResetByTheNextParse) {
    Parsed p({"--add-var-pair=a=1", "--add-var-pair=b=2"});
    ASSERT_EQ(p.parse(), 0);
    KX_strarray* list = nullptr;
    // list points at the option's own list, so it shows what later parses and resets do to it.
    ASSERT_TRUE(CmdLineParser_HasFoundOptArrayStr2(&p.parser, "add-var-pair", &list));
    ASSERT_EQ(KX_dynarray_count_get(list), 2);
    EXPECT_EQ(KX_strarray_item_get(list, 0), "a=1");
    EXPECT_EQ(KX_strarray_item_get(list, 1), "b=2");

    // The second parse clears the list before collecting, so it holds 2 items, not 4.
    ASSERT_EQ(p.parse(), 0);  // the same arguments again: the list starts over
    EXPECT_EQ(KX_dynarray_count_get(list), 2);

    // Reset clears the values but keeps the list object, so the held pointer now shows 0 items.
    CmdLineParser_Reset(&p.parser);
    EXPECT_FALSE(CmdLineParser_HasFoundOptArrayStr2(&p.parser, "add-var-pair", &list));
    EXPECT_EQ(KX_dynarray_count_get(list), 0);
}

// config and l are required, and l has only a short name, so messages use 'l'; source is one
// parameter and files collects the rest.
const CmdLineDescRow kParamTable[] = {
    {CMDLINE_KIND_SWITCH, "q", "quiet", "Quiet", CMDLINE_TYPE_NONE, 0, nullptr},
    {CMDLINE_KIND_OPTION, "c", "config", "Config", CMDLINE_TYPE_STRING, CMDLINE_FLAG_REQUIRED,
     nullptr},
    {CMDLINE_KIND_OPTION, "l", "", "Level", CMDLINE_TYPE_LONG, CMDLINE_FLAG_REQUIRED, nullptr},
    {CMDLINE_KIND_PARAM, "", "", "source", 0, 0, nullptr},
    {CMDLINE_KIND_PARAM, "", "", "files", 0, CMDLINE_FLAG_REPEATABLE, nullptr},
    {CMDLINE_KIND_END, "", "", "", 0, 0, nullptr},
};

TEST(CmdLineParse, RequiredOptionsAndParameters) {
    struct Case {
        std::vector<const char*> args;
        int rc;
        const char* errors;
        std::vector<std::string> params;
    };
    // Missing options and parameters are reported in table order. After "--" every argument, even
    // "-q" and another "--", is a parameter, and files takes a, -q and --. When the scan met an
    // error, as with --bogus, the missing l and parameters are not reported.
    const Case cases[] = {
        {{},
         CMDLINE_PARSE_ERROR,
         "The value for the option 'config' must be specified.\n"
         "The value for the option 'l' must be specified.\n"
         "The required parameter 'source' was not specified.\n"
         "The required parameter 'files' was not specified.\n",
         {}},
        {{"-c", "x", "-l", "1", "src"},
         CMDLINE_PARSE_ERROR,
         "The required parameter 'files' was not specified.\n",
         {"src"}},
        {{"-c", "x", "-l", "1", "src", "a", "--", "-q", "--"}, 0, "", {"src", "a", "-q", "--"}},
        // The checks at the end run only when the scan was not stopped.
        {{"-c", "x", "--bogus"}, CMDLINE_PARSE_ERROR, "Unknown long option 'bogus'.\n", {}},
    };
    for (const Case& c : cases) {
        Parsed p(c.args, kParamTable);
        EXPECT_EQ(p.parse(), c.rc);
        EXPECT_EQ(p.errors(), c.errors);
        ASSERT_EQ(CmdLineParser_GetParamCount(&p.parser), static_cast<int>(c.params.size()));
        for (std::size_t i = 0; i < c.params.size(); ++i) {
            EXPECT_EQ(CmdLineParser_GetParam(&p.parser, static_cast<int>(i)), c.params[i]);
        }
        // An index out of range gives an empty string rather than failing.
        EXPECT_EQ(CmdLineParser_GetParam(&p.parser, -1), "");
        EXPECT_EQ(CmdLineParser_GetParam(&p.parser, 99), "");
    }
}

TEST(CmdLineParse, FoundParametersAccumulateUntilFullReset) {
    // Each parse adds the parameters it finds, so two parses of src and a give 4; the argument
    // count 7 is the program name plus six arguments. FullReset clears parameters, arguments and
    // found options.
    Parsed p({"-c", "x", "-l", "1", "src", "a"}, kParamTable);
    ASSERT_EQ(p.parse(), 0);
    ASSERT_EQ(p.parse(), 0);
    EXPECT_EQ(CmdLineParser_GetParamCount(&p.parser), 4);
    EXPECT_EQ(CmdLineParser_GetArgumentsCount(&p.parser), 7);
    EXPECT_EQ(CmdLineParser_GetArgument(&p.parser, 0), "/usr/bin/prog");
    CmdLineParser_FullReset(&p.parser);
    EXPECT_EQ(CmdLineParser_GetParamCount(&p.parser), 0);
    EXPECT_EQ(CmdLineParser_GetArgumentsCount(&p.parser), 0);
    EXPECT_FALSE(CmdLineParser_HasFoundOpt2(&p.parser, "config"));
}

TEST(CmdLineParse, ParserSettings) {
    struct Case {
        const char* name;
        void (*setup)(CmdLineParser*);
        std::vector<const char*> args;
        int rc;
        const char* errors;
    };
    // Each setting is applied after construction and before parse. With long options off,
    // "--quiet" is taken as a short option and reported whole; clearing ERROR_EOL joins messages
    // with no newline; with "/" as the switch characters, -q becomes a free argument.
    const Case cases[] = {
        {"long options off", [](CmdLineParser* p) { CmdLineParser_EnableLongOptions(p, false); },
         {"--quiet"}, CMDLINE_PARSE_ERROR, "Unknown option '--quiet'.\n"},
        {"case sensitive",
         [](CmdLineParser* p) { CmdLineParser_FlagAdd(p, CMDLINE_PARSER_FLAG_CASE_SENSITIVE); },
         {"--QUIET"}, CMDLINE_PARSE_ERROR, "Unknown long option 'QUIET'.\n"},
        {"unknown allowed", [](CmdLineParser* p) { CmdLineParser_AllowUnknownOptions(p); },
         {"--bogus", "-z", "-q"}, 0, ""},
        // An unknown option skipped later does not hide an earlier error.
        {"unknown allowed keeps errors",
         [](CmdLineParser* p) { CmdLineParser_AllowUnknownOptions(p); },
         {"--quiet=1", "--bogus"}, CMDLINE_PARSE_ERROR, "Option 'quiet' does not require a value.\n"},
        {"no line ends", [](CmdLineParser* p) { CmdLineParser_FlagClear(p, CMDLINE_PARSER_FLAG_ERROR_EOL); },
         {"--=a", "--=b"}, CMDLINE_PARSE_ERROR, "Invalid option '-=a'.Invalid option '-=b'."},
        {"switch characters",
         [](CmdLineParser* p) { CmdLineParser_SetSwitchChars(p, KX_string::from("/")); },
         {"/q", "-q"}, CMDLINE_PARSE_ERROR, "Unexpected parameter '-q'.\n"},
    };
    // AllowUnknownOptions skips unknown long and short options, yet an earlier error still makes
    // the parse fail.
    for (const Case& c : cases) {
        Parsed p(c.args);
        c.setup(&p.parser);
        EXPECT_EQ(p.parse(), c.rc) << c.name;
        EXPECT_EQ(p.errors(), c.errors) << c.name;
    }
}

// Two rows share the long name server, one in the empty section and one in proxy.
const CmdLineDescRow kSectionTable[] = {
    {CMDLINE_KIND_OPTION, "", "server", "Main server", CMDLINE_TYPE_STRING, 0, ""},
    {CMDLINE_KIND_OPTION, "", "server", "Proxy server", CMDLINE_TYPE_STRING, 0, "proxy"},
    {CMDLINE_KIND_END, "", "", "", 0, 0, nullptr},
};

TEST(CmdLineParse, SectionsMatterOnlyWhenAskedFor) {
    Parsed p({"--server=a"}, kSectionTable);
    const KX_string proxy = KX_string::from("Proxy");
    const KX_string server = KX_string::from("server");
    // FindSection matches section names in any case; an empty name is not found.
    EXPECT_TRUE(CmdLineParser_FindSection(&p.parser, proxy));
    EXPECT_FALSE(CmdLineParser_FindSection(&p.parser, KX_string()));
    // Without MATCH_SECTION the first row with the name wins, index 0; with it the proxy row,
    // index 1; an empty name gives -1.
    EXPECT_EQ(CmdLineParser_FindOptionByLongName(&p.parser, server, proxy), 0);
    CmdLineParser_FlagAdd(&p.parser, CMDLINE_PARSER_FLAG_MATCH_SECTION);
    EXPECT_EQ(CmdLineParser_FindOptionByLongName(&p.parser, server, proxy), 1);
    EXPECT_EQ(CmdLineParser_FindOptionByLongName(&p.parser, KX_string(), KX_string()), -1);

    // The argument names no section, so with MATCH_SECTION set its value goes to the row of the
    // empty section, not to proxy.
    ASSERT_EQ(p.parse(), 0);
    KX_string value;
    EXPECT_TRUE(CmdLineParser_HasFoundOptSectionStr2(&p.parser, "server", "", &value));
    EXPECT_EQ(value, "a");
    EXPECT_FALSE(CmdLineParser_HasFoundOptSectionStr2(&p.parser, "server", "proxy", &value));
}

TEST(CmdLineParse, ParseLongOption) {
    Parsed p({});
    struct Case {
        const char* text;
        int index;
        bool failed;
        const char* errors;
    };
    // The index counts the extra text row. An unknown name sets failed with no message, while a
    // name starting with '=' adds one; the call returns 0 in each case.
    const Case cases[] = {
        {"install-dir=/x", 3, false, ""},
        {"QUIET", 0, false, ""},
        {"nothing", -1, true, ""},
        {"=x", -1, true, "Invalid option '-=x'.\n"},
    };
    for (const Case& c : cases) {
        // Clears errorText so each case sees only its own message.
        p.parser.errorText = KX_string();
        // 42 and false are set first, so the checks show that the call writes both outputs.
        int index = 42;
        bool failed = false;
        EXPECT_EQ(ParseLongOption(&p.parser, KX_string::from(c.text), &index, &failed, KX_string()),
                  0);
        EXPECT_EQ(index, c.index) << c.text;
        EXPECT_EQ(failed, c.failed) << c.text;
        EXPECT_EQ(p.errors(), c.errors) << c.text;
    }
}

// The % sequences come out as written, so the message is printed as plain text; a parser with no
// error prints nothing.
TEST(CmdLineParse, ErrorTextIsPrintedAsText) {
    Parsed p({"--50%s"});
    p.parse();
    printed().clear();
    CmdLineParser_PrintParseError(&p.parser, capture_printf);
    EXPECT_EQ(printed(), "Unknown long option '50%s'.\n");

    Parsed clean({});
    printed().clear();
    CmdLineParser_PrintParseError(&clean.parser, capture_printf);
    EXPECT_EQ(printed(), "");
}

TEST(CmdLineDescription, TableRowsAndRunTimeEntries) {
    const CmdLineDescRow bad_kind[] = {
        {CMDLINE_KIND_SWITCH, "a", "alpha", "A", CMDLINE_TYPE_NONE, 0, nullptr},
        {9, "b", "beta", "B", CMDLINE_TYPE_NONE, 0, nullptr},
        {CMDLINE_KIND_OPTION, "c", "gamma", "C", 7, 0, nullptr},  // type out of range
        {CMDLINE_KIND_SWITCH, "d", "delta", "D", CMDLINE_TYPE_NONE, 0, nullptr},
        {CMDLINE_KIND_END, "", "", "", 0, 0, nullptr},
    };
    CmdLineParser parser;
    ASSERT_EQ(CmdLineParser_InitConstructor(&parser), 0);
    // Failing rows do not stop the walk; the last row's result is returned.
    EXPECT_EQ(CmdLineParser_SetDesc2(&parser, bad_kind), 0);
    EXPECT_EQ(parser.options.size(), 2u);
    // A null table is refused with 22.
    EXPECT_EQ(CmdLineParser_SetDesc2(&parser, nullptr), 22);

    KX_dynarray_ptr entries(KX_dynarray_obj_make(0, nullptr, nullptr, nullptr));
    CmdLineEntryDesc first;
    CmdLineEntryDesc wrong;
    CmdLineEntryDesc after;
    ASSERT_EQ(CmdLineEntryDesc_InitConstructor(&first, CMDLINE_KIND_SWITCH, "e", "eps", "E",
                                               CMDLINE_TYPE_NONE, 0),
              0);
    // InitConstructor accepts kind 9; it is refused only when the list is handed to the parser.
    ASSERT_EQ(CmdLineEntryDesc_InitConstructor(&wrong, 9, "", "", "", 0, 0), 0);
    ASSERT_EQ(CmdLineEntryDesc_InitConstructor(&after, CMDLINE_KIND_SWITCH, "f", "phi", "F",
                                               CMDLINE_TYPE_NONE, 0),
              0);
    // A null short name is refused with 22.
    EXPECT_EQ(CmdLineEntryDesc_InitConstructor(&after, 0, nullptr, "", "", 0, 0), 22);
    for (CmdLineEntryDesc* entry : {&first, &wrong, &after}) KX_dynarray_add(entries.get(), entry);
    // A run-time list stops at the first failing entry.
    EXPECT_EQ(CmdLineParser_SetDesc(&parser, entries.get()), 22);
    // SetDesc appends to the options already set: two from the table plus first make 3, and after
    // is never reached because wrong stops the walk.
    EXPECT_EQ(parser.options.size(), 3u);
    CmdLineParser_Destructor(&parser);
}

TEST(CmdLineDescription, HeapParserLifecycle) {
    CmdLineParser_ptr parser;
    ASSERT_EQ(CmdLineParser_Constructor(&parser), 0);
    // A heap parser starts with "-" as its switch characters.
    EXPECT_EQ(parser->switchChars, "-");
    EXPECT_EQ(parser->flags, 3);
    ASSERT_EQ(CmdLineParser_SetDesc2(parser.get(), kTable), 0);
    const char* argv[] = {"prog", "-q"};
    ASSERT_EQ(CmdLineParser_SetCmdLine(parser.get(), 2, argv), 0);
    EXPECT_EQ(CmdLineParser_Parse(parser.get()), 0);
    // Released, the record is an empty parser its owner can still use.
    CmdLineParser_Destructor(parser.get());
    EXPECT_TRUE(parser->options.empty());
    EXPECT_EQ(CmdLineParser_GetArgumentsCount(parser.get()), 0);
    // Parse on a null parser returns 22.
    EXPECT_EQ(CmdLineParser_Parse(nullptr), 22);
}

}  // namespace
