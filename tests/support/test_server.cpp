/*
 * Implements the helpers all server fixtures share: finding server programs, choosing and probing
 * loopback ports, waiting for a server to come up, and reading back request logs. The startup
 * waits poll every few milliseconds against a steady-clock deadline. On failure they throw an
 * exception that includes the server's standard error. Log reading re-parses the whole file on
 * each poll, turning each tab-separated line into a LoggedRequest with \xHH escapes decoded and
 * headers logged as "-" dropped.
 */
#include "support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/temp_dir.h"

namespace skarpel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Compares byte by byte after tolower. The cast to unsigned char keeps bytes above 127 out of
// tolower's undefined negative range.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Value of one hexadecimal digit in either case, or -1 for anything else.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes \xHH escapes, so "a\x22b" becomes a"b. A backslash without x and two hex digits after it
// is copied as is; for example, the three characters \x4 at the end of the text stay unchanged.
std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // i + 3 < size guarantees both digits exist before they are read.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
            hex_digit(text[i + 2]) >= 0 && hex_digit(text[i + 3]) >= 0) {
            out += static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3]));
            // Skips x and the two digits; the loop's ++i then moves past them.
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits on every tab and keeps empty fields: "a", tab, tab, "b" gives "a", "", "b", and a line
// without tabs gives one field.
std::vector<std::string_view> split_tabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // A length of npos makes substr take the rest of the line.
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// Owns one IPv4 TCP socket and closes it on scope exit. SOCK_CLOEXEC keeps the descriptor from
// being inherited by server processes started meanwhile.
class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ < 0) throw std::runtime_error("socket failed");
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Only a successful connect counts. The connection closes again as soon as socket goes out of
// scope.
bool accepts(int port) {
    Socket socket;
    const sockaddr_in address = loopback(port);
    return ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
           0;
}

// Builds a message such as "nginx ended before it accepted connections; its output:", followed by
// the server's standard error when it printed any.
[[noreturn]] void fail_to_start(const BackgroundProcess& server, std::string_view what,
                                std::string_view reason) {
    std::string message = std::string(what) + " " + std::string(reason);
    const std::string err = server.err();
    if (!err.empty()) message += "; its output:\n" + err;
    throw std::runtime_error(message);
}

}  // namespace

// Linear search returning the first match, so with a repeated header the first logged value wins.
std::string LoggedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equal_ignoring_case(key, name)) return value;
    }
    return {};
}

bool LoggedRequest::has_header(std::string_view name) const {
    for (const auto& entry : headers) {
        if (equal_ignoring_case(entry.first, name)) return true;
    }
    return false;
}

// A missing log reads as no requests. Lines with fewer than two fields are skipped, and fields
// without ": " are ignored. Header names are kept as logged, while values are unescaped.
std::vector<LoggedRequest> parse_request_log(const std::filesystem::path& log) {
    std::vector<LoggedRequest> requests;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const std::vector<std::string_view> fields = split_tabs(line);
        if (fields.size() < 2) continue;
        LoggedRequest request{std::string(fields[0]), unescape(fields[1]), {}};
        for (std::size_t i = 2; i < fields.size(); ++i) {
            const std::size_t colon = fields[i].find(": ");
            if (colon == std::string_view::npos) continue;
            const std::string value = unescape(fields[i].substr(colon + 2));
            // A value of "-" marks a header that was not sent. It is left out, so has_header is
            // false for it.
            if (value == "-") continue;
            request.headers.emplace_back(std::string(fields[i].substr(0, colon)), value);
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

std::vector<LoggedRequest> wait_for_requests(const std::filesystem::path& log, std::size_t count) {
    // Polls every 10 ms for five seconds. The last parse is returned even when it holds fewer than
    // count requests, so callers must check the size.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    std::vector<LoggedRequest> requests = parse_request_log(log);
    while (requests.size() < count && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        requests = parse_request_log(log);
    }
    return requests;
}

std::filesystem::path require_program(const std::string& name, const std::string& package) {
    // An empty path from find_program means the program was not found.
    std::filesystem::path program = find_program(name);
    if (program.empty()) {
        throw std::runtime_error(name + " is not installed; install the Debian package " + package +
                                 " (scripts/install-deps.sh installs everything the tests need)");
    }
    return program;
}

std::filesystem::path system_python3() {
    // Debian's python3 packages live beside /usr/bin/python3; a python3 earlier in PATH (pyenv,
    // a virtual environment) would not see them.
    if (::access("/usr/bin/python3", X_OK) == 0) return "/usr/bin/python3";
    return require_program("python3", "python3");
}

std::filesystem::path server_scripts_dir() {
    return source_dir() / "tests" / "support" / "servers";
}

// Binding port 0 makes the kernel choose a free port, and getsockname reads which one. The socket
// closes on return, which frees the port, so another process may take it before the server binds
// it.
int pick_free_port() {
    Socket socket;
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot find a free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

void wait_until_accepting(const BackgroundProcess& server, int port, std::string_view what,
                          std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    // Polls every 5 ms. A server that has exited is reported at once instead of waiting out the
    // limit.
    while (!accepts(port)) {
        if (!server.running()) fail_to_start(server, what, "ended before it accepted connections");
        if (Clock::now() >= deadline)
            fail_to_start(server, what,
                          "does not accept connections on port " + std::to_string(port));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A server that could not bind its port may still be on its way out while another process
    // answers on that port.
    if (!server.running()) fail_to_start(server, what, "ended before it accepted connections");
}

int wait_for_announced_port(const BackgroundProcess& server, std::string_view what,
                            std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const std::string out = server.out();
        // Re-reads all standard output on each pass and takes the first "port " up to the end of
        // that line: "listening on port 2121\n" gives 2121. The newline must have arrived, so a
        // partly written number is never parsed.
        const std::size_t start = out.find("port ");
        const std::size_t end = out.find('\n', start);
        if (start != std::string::npos && end != std::string::npos)
            return std::stoi(out.substr(start + 5, end - start - 5));
        if (!server.running()) fail_to_start(server, what, "ended before it announced its port");
        if (Clock::now() >= deadline) fail_to_start(server, what, "did not announce its port");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace skarpel::testing
