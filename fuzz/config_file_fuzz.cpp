// Any file content gives the configuration-file parser a result code and, on failure, an error
// text; it never crashes. The input is written to a real temporary file and parsed twice: strictly,
// and with unknown options collected and sections matched.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "options/config_file_parser.h"

namespace {

// The rows cover each value type the getters below read: string, switch, string array, long,
// 64-bit signed and unsigned, and bool. The last three rows belong to the "limits" and "proxy"
// sections, so the lenient pass's section matching has something to match. The help row carries
// CMDLINE_FLAG_HELP, which is why parse() accepts CMDLINE_PARSE_HELP without error text. The END
// row closes the table.
const CmdLineDescRow kTable[] = {
    {CMDLINE_KIND_OPTION, "i", "install-dir", "Install dir", CMDLINE_TYPE_STRING, 0, nullptr},
    {CMDLINE_KIND_SWITCH, "", "log-append", "Append", CMDLINE_TYPE_NONE, 0, nullptr},
    {CMDLINE_KIND_SWITCH, "h", "help", "Help", CMDLINE_TYPE_NONE, CMDLINE_FLAG_HELP, nullptr},
    {CMDLINE_KIND_OPTION, "", "add-var-pair", "Pairs", CMDLINE_TYPE_STRARRAY, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "retries", "Retries", CMDLINE_TYPE_LONG, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "size", "Size", CMDLINE_TYPE_INT64, 0, "limits"},
    {CMDLINE_KIND_OPTION, "", "count", "Count", CMDLINE_TYPE_UINT64, 0, "limits"},
    {CMDLINE_KIND_OPTION, "", "flag", "Flag", CMDLINE_TYPE_BOOL, 0, "proxy"},
    {CMDLINE_KIND_OPTION, "", "server", "Server", CMDLINE_TYPE_STRING, CMDLINE_FLAG_REQUIRED,
     "proxy"},
    {CMDLINE_KIND_END, "", "", "", 0, 0, nullptr},
};

// The file the inputs are written to; removed when the fuzzer ends.
class ScratchFile {
public:
    // mkstemp both picks the unique name and creates the file. The descriptor is closed at once
    // because each input reopens the file by path.
    ScratchFile() {
        char pattern[] = "/tmp/skarpel-config-fuzz-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd < 0) std::abort();
        ::close(fd);
        path_ = pattern;
    }
    ~ScratchFile() { ::unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A function-local static, so the file is made on the first input and unlinked by its destructor
// when the process exits. Every input and both passes share this one path.
const std::string& scratch_file() {
    static const ScratchFile file;
    return file.path();
}

// A strict pass rejects unknown options. A lenient pass also collects unknown options and turns on
// section matching, which reaches GetUnknownOptions and the section lookup with real data.
void parse(bool lenient) {
    ConfigFileParser parser;
    if (ConfigFileParser_InitConstructor(&parser, KX_string::from(scratch_file())) != 0) return;
    CmdLineParser_SetDesc2(&parser, kTable);
    if (lenient) {
        ConfigFileParser_AllowUnknownOptions(&parser);
        CmdLineParser_FlagAdd(&parser, CMDLINE_PARSER_FLAG_MATCH_SECTION);
    }
    const int rc = ConfigFileParser_Parse(&parser);
    // The parser's contract is checked in both directions. Any failure other than a help request
    // must leave error text, and success must leave none. Aborting turns a broken contract into a
    // crash the fuzzer reports.
    if (rc != 0 && rc != CMDLINE_PARSE_HELP && parser.errorText.empty()) std::abort();
    if (rc == 0 && !parser.errorText.empty()) std::abort();

    KX_string text;
    KX_strarray* list = nullptr;
    int32_t number = 0;
    int64_t wide = 0;
    bool flag = false;
    // The typed getters run whether or not parsing succeeded, and their results are ignored.
    // `text` is reused for both string lookups.
    CmdLineParser_HasFoundOptStr2(&parser, "install-dir", &text);
    CmdLineParser_HasFoundOptArrayStr2(&parser, "add-var-pair", &list);
    CmdLineParser_HasFoundOptLong2(&parser, "retries", &number);
    CmdLineParser_HasFoundOptInt642(&parser, "size", &wide);
    CmdLineParser_HasFoundOptBool2(&parser, "flag", &flag);
    CmdLineParser_HasFoundOptSectionStr2(&parser, "server", "proxy", &text);
    KX_strarray* names = nullptr;
    KX_strarray* values = nullptr;
    // Unknown option names and values must pair up one to one. This is checked only when the call
    // reports that it has them.
    if (ConfigFileParser_GetUnknownOptions(&parser, &names, &values) &&
        KX_dynarray_count_get(names) != KX_dynarray_count_get(values)) {
        std::abort();
    }
    ConfigFileParser_Destructor(&parser);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Mode "wb" truncates the file, so no bytes from a longer earlier input remain. If the file
    // cannot be opened, the input is skipped.
    std::FILE* file = std::fopen(scratch_file().c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    // Both passes read the same file contents, strict first.
    parse(false);
    parse(true);
    return 0;
}
