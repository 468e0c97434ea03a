#include "options/config_file_parser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"
#include "options/message_format.h"
#include "options/text_view.h"

namespace {

using skarpel::options::format_message;
using skarpel::options::make_text;

constexpr const char* kCannotOpenMsg = "Can't open configuration file %s";
constexpr const char* kEncodingMsg = "Encoding for configuration file '%s' is not supported";
constexpr const char* kLineErrorMsg = "Error parsing the configuration file '%s' at line '%i'.";
constexpr const char* kLineTooLongMsg =
    "Error parsing the configuration file '%s'. Line '%d' too long.";
constexpr const char* kNoMoreOptionsMsg =
    "No more options can be saved from the configuration file '%s' (line '%d')";
constexpr const char* kNoProgressMsg = "Error parsing the configuration file '%s'.";

// The read buffer starts small and grows when a line does not fit into what was read.
constexpr std::size_t kInitialBufferSize = 1024;
constexpr std::size_t kBufferGrowth = 10240;

// Reads until `size` bytes or the end of the file; -1 with errno set on failure.
ssize_t read_full(int fd, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

std::string_view trim_end(std::string_view text, std::string_view blanks) {
    const std::size_t end = text.find_last_not_of(blanks);
    return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view trim_start(std::string_view text, std::string_view blanks) {
    const std::size_t start = text.find_first_not_of(blanks);
    return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

// Reads one configuration file into the parser's argument list.
class ConfigFileReader {
public:
    explicit ConfigFileReader(ConfigFileParser& parser) : parser_(parser) {}

    // 0, CONFIG_FILE_PARSE_ERROR, 12, or the system error of opening or reading the file.
    int read() {
        KX_unique_fd file(::open(parser_.configFile.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.get() < 0) return fail_system(errno, kCannotOpenMsg);
        struct stat info {};
        if (::fstat(file.get(), &info) != 0) return fail_system(errno, kCannotOpenMsg);
        if (S_ISDIR(info.st_mode)) return fail_system(EISDIR, kCannotOpenMsg);
        regular_file_ = S_ISREG(info.st_mode);
        file_size_ = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) : 0;

        off_t position = 0;
        const int rc = skip_byte_order_mark(file.get(), &position);
        if (rc != 0) return rc;
        return read_lines(file.get(), position);
    }

private:
    // A UTF-8 mark is skipped; a UTF-16 mark is refused.
    int skip_byte_order_mark(int fd, off_t* position) {
        unsigned char head[3] = {};
        const ssize_t n = read_full(fd, reinterpret_cast<char*>(head), sizeof head);
        if (n < 0) return fail_system(errno, kNoProgressMsg);
        if (n == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
            *position = 3;
        } else if (n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) ||
                              (head[0] == 0xFE && head[1] == 0xFF))) {
            return fail(format_message(kEncodingMsg, {file_name()}));
        }
        if (::lseek(fd, *position, SEEK_SET) < 0) return fail_system(errno, kNoProgressMsg);
        return 0;
    }

    int read_lines(int fd, off_t position) {
        std::vector<char> buffer(kInitialBufferSize);
        for (;;) {
            const std::size_t wanted = buffer.size() - 1;  // room for a final line end
            const ssize_t got = read_full(fd, buffer.data(), wanted);
            if (got < 0) return fail_system(errno, kNoProgressMsg);
            std::size_t length = static_cast<std::size_t>(got);
            const bool at_end = reaches_end(position, length, wanted);
            if (at_end) buffer[length++] = '\n';  // the last line needs no line end

            std::size_t consumed = 0;
            const int rc = scan(std::string_view(buffer.data(), length), at_end, &consumed);
            if (rc != 0) return rc;
            if (at_end) return 0;  // the added line end let the scan take everything
            const off_t chunk_start = position;
            position += static_cast<off_t>(consumed);
            if (consumed == length) continue;

            // A line did not end inside the chunk: read it again with a larger buffer.
            if (length - consumed > CONFIG_FILE_MAX_LINE) return fail_line(kLineTooLongMsg, 1);
            if (::lseek(fd, position, SEEK_SET) < 0) return fail_system(errno, kNoProgressMsg);
            // A larger buffer cannot help when the chunk already reached the size the file had
            // when it was opened: the file changed while it was read, or is not a plain file.
            if (static_cast<std::size_t>(chunk_start) + length >= file_size_) {
                return fail(format_message(kNoProgressMsg, {file_name()}));
            }
            buffer.resize(buffer.size() + kBufferGrowth);
        }
    }

    // Whether a chunk of `length` bytes read at `position` (`wanted` were asked for) ends the
    // file. A full chunk ends a plain file too when the file's size says so; otherwise a last line
    // without a line end would be left over and never read.
    bool reaches_end(off_t position, std::size_t length, std::size_t wanted) const {
        if (length < wanted) return true;
        return regular_file_ && static_cast<std::size_t>(position) + length >= file_size_;
    }

    // Processes every complete line at the front of `text`; *consumed receives their length.
    int scan(std::string_view text, bool at_end, std::size_t* consumed) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) break;
            std::size_t line_length = end + 1 - start;
            // The line end added after the last line does not count towards its length.
            if (at_end && end + 1 == text.size()) --line_length;
            if (line_length > CONFIG_FILE_MAX_LINE) return fail_line(kLineTooLongMsg, 1);
            ++line_number_;
            const int rc = process_line(text.substr(start, end - start));
            if (rc != 0) return rc;
            start = end + 1;
        }
        *consumed = start;
        return 0;
    }

    // One line without its LF.
    int process_line(std::string_view line) {
        if (line.find('\0') != std::string_view::npos) return fail_line(kLineErrorMsg, 0);
        line = trim_start(trim_end(line, " \t\r\n"), " \t");
        if (line.empty() || line.front() == '#') return 0;
        if (line.front() == '[') return select_section(line);
        return take_option(line);
    }

    int select_section(std::string_view line) {
        if (line.size() < 3 || line.back() != ']') return fail_line(kLineErrorMsg, 0);
        KX_string section;
        if (!make_text(line.substr(1, line.size() - 2), &section)) return ENOMEM;
        if (!CmdLineParser_FindSection(&parser_, section)) return fail_line(kLineErrorMsg, 0);
        parser_.currentSection = section;
        return 0;
    }

    // "name", "name value", "name=value", "name = value".
    int take_option(std::string_view line) {
        const std::size_t name_end = line.find_first_of("= \t");
        const std::string_view name = line.substr(0, name_end);
        if (name.empty()) return fail_line(kLineErrorMsg, 0);
        std::string_view value = trim_start(line.substr(name.size()), " \t");
        bool has_equals = false;
        if (!value.empty() && value.front() == '=') {
            has_equals = true;
            value = trim_start(value.substr(1), " \t");
        }
        if (has_equals && value.empty()) return fail_line(kLineErrorMsg, 0);

        KX_string name_text;
        KX_string value_text;
        if (!make_text(name, &name_text) || !make_text(value, &value_text)) return ENOMEM;
        int index = -1;
        bool failed = false;
        const int rc = ParseLongOption(&parser_, name_text, &index, &failed, parser_.currentSection);
        if (rc != 0) return rc;
        if (failed) return take_unknown(name_text, value_text);

        std::string argument = "--";
        argument.append(name);
        if (!value.empty()) argument.append("=").append(value);
        KX_string argument_text;
        if (!make_text(argument, &argument_text)) return ENOMEM;
        parser_.arguments.push_back(std::move(argument_text));
        parser_.argumentSections.push_back(parser_.currentSection);
        return 0;
    }

    int take_unknown(const KX_string& name, const KX_string& value) {
        if (!parser_.allowUnknownFileOptions) return fail_line(kLineErrorMsg, 0);
        if (!KX_dynarray_add(parser_.unknownOptionNames.get(), name)) {
            return fail_line(kNoMoreOptionsMsg, 0, ENOMEM);
        }
        if (!KX_dynarray_add(parser_.unknownOptionValues.get(), value)) {
            // Keep the two lists parallel.
            const int32_t count = KX_dynarray_count_get(parser_.unknownOptionNames.get());
            KX_dynarray_removeat(parser_.unknownOptionNames.get(), static_cast<uint32_t>(count - 1));
            return fail_line(kNoMoreOptionsMsg, 0, ENOMEM);
        }
        return 0;
    }

    std::string_view file_name() const { return parser_.configFile.view(); }

    // Replaces the error text with `message`; returns `code`.
    int fail(const std::string& message, int code = CONFIG_FILE_PARSE_ERROR) {
        KX_string text;
        if (!make_text(message, &text)) return ENOMEM;
        parser_.errorText = text;
        return code;
    }

    int fail_system(int error, const char* format) {
        fail(format_message(format, {file_name()}));
        return error != 0 ? error : EIO;
    }

    // A message naming the current line (plus `ahead` for a line not yet counted).
    int fail_line(const char* format, int ahead, int code = CONFIG_FILE_PARSE_ERROR) {
        const std::string line = std::to_string(line_number_ + ahead);
        return fail(format_message(format, {file_name(), line}), code);
    }

    ConfigFileParser& parser_;
    bool regular_file_ = false;
    std::size_t file_size_ = 0;
    int line_number_ = 0;
};

}  // namespace

ConfigFileParser::ConfigFileParser() = default;

ConfigFileParser::~ConfigFileParser() = default;

void ConfigFileParser::release() noexcept {
    CmdLineParser::release();
    configFile = KX_EMPTY_STRING;
    unknownOptionNames.reset();
    unknownOptionValues.reset();
    currentSection = KX_EMPTY_STRING;
}

int ConfigFileParser::parse() {
    return KX_guard_no_memory(ENOMEM, [&] {
        // Options of an earlier parse are dropped, their values too, so that a file that fails
        // to read leaves no option set; index 0 stands for the program name.
        arguments.assign(1, KX_string());
        argumentSections.assign(1, KX_string());
        CmdLineParser_Reset(this);
        currentSection = KX_EMPTY_STRING;
        KX_dynarray_clear(unknownOptionNames.get());
        KX_dynarray_clear(unknownOptionValues.get());

        const int read_rc = ConfigFileReader(*this).read();
        if (read_rc != 0) {
            CmdLineParser_CheckErrorMessageEOL(this);
            return read_rc;
        }
        const int rc = CmdLineParser_Parse(this);
        return rc == CMDLINE_PARSE_ERROR ? CONFIG_FILE_PARSE_ERROR : rc;
    });
}

int ConfigFileParser_InitConstructor(ConfigFileParser* parser, const KX_string& configFile) {
    if (parser == nullptr) return EINVAL;
    const KX_string file_name = configFile;  // may be the parser's own field, cleared below
    int rc = CmdLineParser_InitConstructor(parser);
    if (rc != 0) return rc;
    parser->configFile = file_name;
    parser->allowUnknownFileOptions = false;
    parser->currentSection = KX_EMPTY_STRING;
    parser->unknownOptionNames.reset(KX_strarray_make(0));
    parser->unknownOptionValues.reset(KX_strarray_make(0));
    rc = parser->unknownOptionNames != nullptr && parser->unknownOptionValues != nullptr ? 0
                                                                                         : ENOMEM;
    if (rc == 0) {
        rc = KX_guard_no_memory(ENOMEM, [&] {
            parser->arguments.emplace_back();
            parser->argumentSections.emplace_back();
            return 0;
        });
    }
    if (rc != 0) parser->release();
    return rc;
}

int ConfigFileParser_Constructor(std::unique_ptr<ConfigFileParser>* out,
                                 const KX_string& configFile) {
    if (out == nullptr) return EINVAL;
    return KX_guard_no_memory(ENOMEM, [&] {
        auto parser = std::make_unique<ConfigFileParser>();
        const int rc = ConfigFileParser_InitConstructor(parser.get(), configFile);
        if (rc != 0) return rc;
        *out = std::move(parser);
        return 0;
    });
}

void ConfigFileParser_Destructor(ConfigFileParser* parser) {
    CmdLineParser_Destructor(parser);
}

int ConfigFileParser_SetConfigFile(ConfigFileParser* parser, const KX_string& configFile) {
    if (parser == nullptr || configFile.is_null()) return EINVAL;
    parser->configFile = configFile;
    return 0;
}

void ConfigFileParser_SetPool(ConfigFileParser*, void*) {}

void ConfigFileParser_AllowUnknownOptions(ConfigFileParser* parser) {
    if (parser != nullptr) parser->allowUnknownFileOptions = true;
}

bool ConfigFileParser_GetUnknownOptions(const ConfigFileParser* parser, KX_strarray** names,
                                        KX_strarray** values) {
    if (parser == nullptr || names == nullptr || values == nullptr ||
        !parser->allowUnknownFileOptions || KX_dynarray_is_empty(parser->unknownOptionNames.get())) {
        return false;
    }
    *names = parser->unknownOptionNames.get();
    *values = parser->unknownOptionValues.get();
    return true;
}

int ConfigFileParser_Parse(ConfigFileParser* parser) {
    return parser != nullptr ? parser->parse() : EINVAL;
}
