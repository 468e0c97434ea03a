// A log callback for tests that keeps every line the engine's code sends, to compare with the
// lines a case expects.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace skarpel::testing {

struct LoggedLine {
    int level;
    int code;
    int message;
    std::vector<std::string> args;
    bool operator==(const LoggedLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LoggedLine& line) {
    out << "(level " << line.level << ", code " << line.code << ", message " << line.message;
    for (const std::string& arg : line.args) out << ", \"" << arg << '"';
    return out << ')';
}

// The log callback; its log context is a std::vector<LoggedLine>.
inline int record_log_line(int level, int code, int message_id, void* context,
                           const char* const* args) {
    std::vector<std::string> texts;
    for (; args != nullptr && *args != nullptr; ++args) texts.emplace_back(*args);
    static_cast<std::vector<LoggedLine>*>(context)->push_back({level, code, message_id, texts});
    return 0;
}

}  // namespace skarpel::testing
