// The log-line formatter: template splitting and line formatting.
#include "logging/kx_msg_formatter.h"

#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <new>
#include <string>

#include "base/kx_no_memory.h"
#include "logging/kx_log_system.h"

namespace {
struct VariableName {
    const char* name;
    uint32_t variable;
};

// Searched linearly and without regard to case by variable_of.
constexpr VariableName kVariables[] = {
    {"SOURCE", KX_MSGVAR_SOURCE},     {"LEVEL", KX_MSGVAR_LEVEL},
    {"YEAR", KX_MSGVAR_YEAR},         {"MONTH", KX_MSGVAR_MONTH},
    {"DAY", KX_MSGVAR_DAY},           {"HOUR", KX_MSGVAR_HOUR},
    {"MINUTE", KX_MSGVAR_MINUTE},     {"SECOND", KX_MSGVAR_SECOND},
    {"WEEKDAY", KX_MSGVAR_WEEKDAY},   {"TZOFFSET", KX_MSGVAR_TZOFFSET},
    {"TZ", KX_MSGVAR_TZ},             {"HOST", KX_MSGVAR_HOST},
    {"FULLHOST", KX_MSGVAR_FULLHOST}, {"PROGRAM", KX_MSGVAR_PROGRAM},
    {"PID", KX_MSGVAR_PID},           {"TID", KX_MSGVAR_TID},
    {"MSG", KX_MSGVAR_MSG},           {"WINDATE", KX_MSGVAR_WINDATE},
    {"WINTIME", KX_MSGVAR_WINTIME},
};

constexpr size_t kMaxWeekday = 15;
constexpr size_t kMaxZoneName = 29;
// Longest host name appended by HOST and FULLHOST; longer names are cut.
constexpr size_t kMaxHostName = 1023;

// The variable number of a name (any case), or 0 when unknown.
uint32_t variable_of(const std::string& name) {
    for (const VariableName& entry : kVariables) {
        // Case does not matter: "msg", "Msg" and "MSG" all select KX_MSGVAR_MSG.
        if (strcasecmp(entry.name, name.c_str()) == 0) return entry.variable;
    }
    return KX_MSGVAR_TEXT;
}

std::string program_base_name() {
    const std::string path = KX_LogSystem_Get().program_name();
    const size_t slash = path.find_last_of('/');
    // "/usr/bin/app" gives "app"; a name without '/' is returned whole, and an empty name stays
    // empty.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool append_text(KX_string* line, std::string_view text) {
    // Skips the append call for empty text, so empty values never touch the line.
    if (text.empty()) return true;
    return KX_string_append_char_buf(line, text.data(), static_cast<uint32_t>(text.size()));
}

// Decimal number, padded to two digits when it has one.
bool append_two_digits(KX_string* line, int value) {
    char text[16];
    // Pads to two digits: 7 gives "07", while 123 stays "123".
    std::snprintf(text, sizeof text, "%02d", value);
    return append_text(line, text);
}

bool append_strftime(KX_string* line, const char* format, const std::tm& time, size_t limit) {
    char text[64];
    const size_t length = std::strftime(text, sizeof text, format, &time);
    // strftime returns 0 when its result does not fit 64 bytes, which appends nothing; a longer
    // result is cut to the limit, e.g. a weekday to 15 bytes.
    return append_text(line, std::string_view(text, length < limit ? length : limit));
}

// Appends the value of one variable. Each time variable reads the clock on its own.
bool append_variable(KX_string* line, uint32_t variable, int level, const KX_string& message,
                     const KX_string& source) {
    const KX_LogSystem& system = KX_LogSystem_Get();
    std::tm time{};
    // Covers every variable numbered from YEAR to TZ; only those read the clock.
    const bool is_time_variable = variable >= KX_MSGVAR_YEAR && variable <= KX_MSGVAR_TZ;
    // When the clock cannot be read, a time variable adds nothing, but the line is still
    // formatted.
    if (is_time_variable && !system.local_time(&time)) return true;

    switch (variable) {
        case KX_MSGVAR_SOURCE: return KX_string_append(line, source);
        case KX_MSGVAR_LEVEL: return append_text(line, KX_MsgFormatter_LevelName(level));
        // tm_year counts from 1900 and tm_mon from 0, so a tm_year of 124 and a tm_mon of 0 print
        // "2024" and "01".
        case KX_MSGVAR_YEAR: return append_text(line, std::to_string(time.tm_year + 1900));
        case KX_MSGVAR_MONTH: return append_two_digits(line, time.tm_mon + 1);
        case KX_MSGVAR_DAY: return append_two_digits(line, time.tm_mday);
        case KX_MSGVAR_HOUR: return append_two_digits(line, time.tm_hour);
        case KX_MSGVAR_MINUTE: return append_two_digits(line, time.tm_min);
        case KX_MSGVAR_SECOND: return append_two_digits(line, time.tm_sec);
        case KX_MSGVAR_WEEKDAY: return append_strftime(line, "%A", time, kMaxWeekday);
        case KX_MSGVAR_TZOFFSET: return append_strftime(line, "%z", time, 63);
        case KX_MSGVAR_TZ: return append_strftime(line, "%Z", time, kMaxZoneName);
        case KX_MSGVAR_HOST: {
            const std::string host = system.host_name();
            return append_text(line, std::string_view(host).substr(0, kMaxHostName));
        }
        case KX_MSGVAR_FULLHOST: {
            const std::string host = system.full_host_name();
            return append_text(line, std::string_view(host).substr(0, kMaxHostName));
        }
        case KX_MSGVAR_PROGRAM: return append_text(line, program_base_name());
        case KX_MSGVAR_PID: return append_text(line, std::to_string(getpid()));
        case KX_MSGVAR_TID: {
            char text[32];
            // The thread id is printed in upper-case hexadecimal.
            std::snprintf(text, sizeof text, "%lX", static_cast<unsigned long>(pthread_self()));
            return append_text(line, text);
        }
        case KX_MSGVAR_MSG: return KX_string_append(line, message);
        default: return true;  // WINDATE, WINTIME and literal pieces add nothing here
    }
}

// Splits the template into pieces (see the header).
std::vector<KX_MsgFormatter::Piece> split_template(std::string_view text) {
    // Example: "[${level}] ${MSG}" gives the pieces text "[", LEVEL, text "] ", MSG; an unknown
    // name such as ${FOO} is dropped along with its braces.
    std::vector<KX_MsgFormatter::Piece> pieces;
    auto add_text = [&pieces](std::string_view piece) {
        // Empty texts are never stored, so two adjacent variables give no empty piece between
        // them.
        if (!piece.empty()) pieces.push_back({KX_MSGVAR_TEXT, KX_string::from(piece)});
    };
    size_t position = 0;
    for (;;) {
        const size_t open = text.find("${", position);
        if (open == std::string_view::npos) break;
        const size_t close = text.find('}', open + 1);
        // An unclosed "${" ends the scan, and the rest of the template, brace included, becomes
        // literal text.
        if (close == std::string_view::npos) break;
        add_text(text.substr(position, open - position));
        // "${}" gives an empty name, which matches nothing and is dropped.
        const std::string name(text.substr(open + 2, close - open - 2));
        const uint32_t variable = variable_of(name);
        if (variable == KX_MSGVAR_PROGRAM) {
            // The program name cannot change during the run: resolve it once, here.
            const std::string program = program_base_name();
            if (program.empty()) {
                // An empty program name keeps a PROGRAM piece, which looks the name up again for
                // each line.
                pieces.push_back({KX_MSGVAR_PROGRAM, KX_string{}});
            } else {
                add_text(program);
            }
        } else if (variable != KX_MSGVAR_TEXT) {
            pieces.push_back({variable, KX_string{}});
        }
        position = close + 1;
    }
    // Adds the text after the last variable, or the whole template when it has none.
    add_text(text.substr(position));
    return pieces;
}
}  // namespace

const char* KX_MsgFormatter_LevelName(int level) {
    switch (level) {
        // Levels 0 and 1 both print DEBUG; any value not listed, such as 7, prints UNDEFINED.
        case 0:
        case 1: return "DEBUG";
        case 2: return "INFO";
        case 3: return "WARNING";
        case 4: return "ALERT";
        case 5: return "ERROR";
        case 6: return "FATAL";
        case 10: return "MAX_LEVEL";
        default: return "UNDEFINED";
    }
}

KX_string KX_MsgFormatter::Format(int level, const KX_string& message,
                                  const KX_string& source) const {
    KX_string line;
    for (const Piece& piece : pieces_) {
        const bool ok = piece.variable == KX_MSGVAR_TEXT
                            ? KX_string_append(&line, piece.text)
                            : append_variable(&line, piece.variable, level, message, source);
        // A failed append discards the partial line and returns a null string, which the logger
        // reports as ENOMEM.
        if (!ok) return KX_string{nullptr};
    }
    return line;
}

int KX_MsgFormatter_InitConstructor(KX_MsgFormatter* formatter, const KX_string& template_text) {
    // A null template is rejected, while an empty one yields a formatter with no pieces.
    if (formatter == nullptr || template_text.is_null()) return EINVAL;
    const int status = KX_guard_no_memory(ENOMEM, [&] {
        formatter->pieces_ = split_template(template_text.view());
        KX_string_copy(&formatter->template_, template_text);
        return 0;
    });
    // On a memory failure the formatter is left with no pieces.
    if (status != 0) formatter->pieces_.clear();
    return status;
}

int KX_MsgFormatter_Constructor(std::unique_ptr<KX_MsgFormatter>* out,
                                const KX_string& template_text) {
    if (out == nullptr) return EINVAL;
    // Emptied first, so on any failure the caller holds no formatter.
    out->reset();
    return KX_guard_no_memory(ENOMEM, [&] {
        auto formatter = std::make_unique<KX_MsgFormatter>();
        const int status = KX_MsgFormatter_InitConstructor(formatter.get(), template_text);
        if (status == 0) *out = std::move(formatter);
        return status;
    });
}

KX_string KX_MsgFormatter_Format(const KX_MsgFormatter* formatter, int level,
                                 const KX_string& message, const KX_string& source) {
    // A null formatter gives a default-constructed string instead of running any pieces.
    if (formatter == nullptr) return KX_string{};
    return formatter->Format(level, message, source);
}

void KX_MsgFormatter_Destructor(KX_MsgFormatter* formatter) {
    if (formatter == nullptr) return;
    // Frees the pieces and the template text; the object itself stays allocated and owned by its
    // caller.
    formatter->pieces_.clear();
    KX_string_destroy(&formatter->template_);
}
