// The test servers themselves, checked with the curl command: each serves what it should, and
// refuses what it should.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/child_process.h"
#include "support/fault_server.h"
#include "support/ftp_server.h"
#include "support/nginx_server.h"
#include "support/proxy_server.h"
#include "support/temp_dir.h"

namespace skarpel::testing {
namespace {

// curl's exit codes that the tests expect.
constexpr int kCurlOk = 0;
// The expected exit codes of curl failures (transfer cut short, login refused, time limit, receive
// error, certificate check). They are compared against `Fetched::curl_exit`.
constexpr int kCurlPartialFile = 18;
constexpr int kCurlLoginDenied = 67;
constexpr int kCurlTimeout = 28;
constexpr int kCurlReceiveError = 56;
constexpr int kCurlPeerCertificate = 60;

// What one curl run gave. `curl_exit` is the process exit status and `error` is the process
// result's own description, for failure messages. `status` stays 0 when curl printed no code, and
// curl's "000" for no answer also parses to 0.
struct Fetched {
    int curl_exit = -1;
    int status = 0;  // HTTP status or FTP reply code of the last answer
    std::string body;
    std::string error;
};

// Fetches `url` with the curl command and any extra options.
Fetched fetch(const std::string& url, std::vector<std::string> options = {}) {
    // The body goes to a file in a temporary directory. That keeps curl's standard output for the
    // `-w` line alone.
    TempDir dir;
    // `-sS` silences the progress meter but keeps curl's error text. `-o` sends the body to the
    // file, and `-w` prints only the response code, so `result.out` is that number and nothing
    // else.
    std::vector<std::string> argv = {require_program("curl", "curl").string(),
                                     "-sS",
                                     "--max-time",
                                     "20",
                                     "-o",
                                     dir.file("body"),
                                     "-w",
                                     "%{response_code}"};
    // Extra options come after the defaults. A later `--max-time` (the slow case passes 1)
    // therefore takes the place of the 20 seconds, because curl uses the last value given.
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(url);
    const ProcessResult result = run_process(argv);
    // The body file is read even when curl failed, so a partial transfer still shows what arrived.
    Fetched fetched{result.exit_status, 0, read_file(dir.path() / "body"), result.describe()};
    // For example, curl printing "404" gives status 404.
    if (!result.out.empty()) fetched.status = std::stoi(result.out);
    return fetched;
}

// A socket connected to 127.0.0.1:port, or -1.
int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On success the caller owns the descriptor and must close it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    return -1;
}

// True when something listens on the port. The tests use it to prove that a stopped server no
// longer answers.
bool accepts(int port) {
    const int fd = connect_loopback(port);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

// Sends one request and returns the whole answer as it came, for answers curl would refuse to show.
std::string raw_get(int port, const std::string& target) {
    const int fd = connect_loopback(port);
    if (fd < 0) return {};
    // A bare HTTP/1.1 request needs the Host header. It sends no `Connection: close`, so the read
    // loop below ends only when the server closes the connection or a read fails.
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string answer;
    // A short write skips reading, and the result is then empty, the same as a refused connection.
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            answer.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return answer;
}

TEST(NginxServerTest, ServesFilesOverHttpAndVerifiedHttps) {
    NginxServer server;
    server.write("dir/file name.bin", "nginx content");

    // The space in the stored name must be percent-encoded in the URL.
    const Fetched http = fetch(server.http_url() + "/dir/file%20name.bin");
    EXPECT_EQ(http.curl_exit, kCurlOk) << http.error;
    EXPECT_EQ(http.body, "nginx content");

    // `--cacert` makes curl trust the test's own authority for this request only.
    const Fetched https = fetch(server.https_url() + "/dir/file%20name.bin",
                                {"--cacert", server.ca_certificate().string()});
    EXPECT_EQ(https.curl_exit, kCurlOk) << https.error;
    EXPECT_EQ(https.body, "nginx content");

    // The chain is only trusted with the test's own authority.
    EXPECT_EQ(fetch(server.https_url() + "/dir/file%20name.bin").curl_exit, kCurlPeerCertificate);
    // curl runs without `-f`, so a 404 is still exit code 0. Only the status tells the miss.
    EXPECT_EQ(fetch(server.http_url() + "/missing").status, 404);
}

TEST(NginxServerTest, CertificateForAnotherNameIsRefused) {
    // The certificate is issued for another host name than 127.0.0.1. The name check fails even
    // though the authority is trusted.
    NginxServer server(NginxOptions{"other.invalid"});
    server.write("file", "x");
    const Fetched wrong_name =
        fetch(server.https_url() + "/file", {"--cacert", server.ca_certificate().string()});
    EXPECT_EQ(wrong_name.curl_exit, kCurlPeerCertificate) << wrong_name.error;
}

TEST(NginxServerTest, BasicAuthenticationAndRequestLog) {
    NginxServer server;
    server.write("auth/secret.txt", "protected");

    // This unauthenticated attempt is the first logged request, which the checks below rely on as
    // `requests[0]`.
    EXPECT_EQ(fetch(server.http_url() + "/auth/secret.txt").status, 401);
    const Fetched authorized = fetch(server.http_url() + "/auth/secret.txt",
                                     {"-u", std::string(kTestUser) + ":" + kTestPassword, "-A",
                                      "skarpel-test \"agent\"", "-H", "Pragma: no-cache"});
    EXPECT_EQ(authorized.status, 200) << authorized.error;
    EXPECT_EQ(authorized.body, "protected");

    // Asks for the two requests made above, in the order they came.
    const std::vector<LoggedRequest> requests = server.requests(2);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(requests[0].has_header("Authorization"));
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/auth/secret.txt");
    // The lower-case "host" expects `header()` to find a name regardless of its case.
    EXPECT_EQ(requests[1].header("host"), "127.0.0.1:" + std::to_string(server.http_port()));
    EXPECT_EQ(requests[1].header("User-Agent"), "skarpel-test \"agent\"");
    EXPECT_EQ(requests[1].header("Pragma"), "no-cache");
    // `rfind` with position 0 is a starts-with check: only the scheme is compared, not the encoded
    // credentials.
    EXPECT_EQ(requests[1].header("Authorization").rfind("Basic ", 0), 0u);
}

TEST(NginxServerTest, ServesAGivenDirectory) {
    TempDir repository;
    repository.write("sub/index.txt", "given");
    // Default options, with the given directory as the root instead of one of the server's own.
    NginxServer server({}, repository.path());
    EXPECT_EQ(server.root(), repository.path());
    EXPECT_EQ(fetch(server.http_url() + "/sub/index.txt").body, "given");
}

TEST(NginxServerTest, ParallelServersUseTheirOwnPortsAndStopWithTheFixture) {
    // The ports are saved inside the scope so they can be probed after both servers are destroyed.
    int ports[2];
    {
        NginxServer first;
        NginxServer second;
        ports[0] = first.http_port();
        ports[1] = second.http_port();
        EXPECT_NE(ports[0], ports[1]);
        EXPECT_NE(first.root(), second.root());
    }
    // Refused connections show that each destructor stopped its server.
    EXPECT_FALSE(accepts(ports[0]));
    EXPECT_FALSE(accepts(ports[1]));
}

TEST(FaultServerTest, AnswersAsTheRouteSays) {
    FaultServer server;
    struct Case {
        std::string path;
        std::vector<std::string> options;
        int curl_exit;
        int status;
    };
    // `status` is the code of the last answer. For example, with `-L` the 301 leads to `/bytes/5`,
    // so 200 is seen. The reset and short routes fail after a 200 header arrived, and digest
    // without credentials stays at 401.
    const Case cases[] = {
        {"/bytes/1000/name.bin", {}, kCurlOk, 200},
        {"/status/306", {}, kCurlOk, 306},
        {"/status/404", {}, kCurlOk, 404},
        {"/status/302", {"-L"}, kCurlOk, 302},  // no Location: nothing to follow
        {"/status/301?location=/bytes/5", {"-L"}, kCurlOk, 200},
        {"/reset/5000", {}, kCurlReceiveError, 200},
        {"/short/500", {}, kCurlPartialFile, 200},
        {"/slow/100?after=10&delay=30", {"--max-time", "1"}, kCurlTimeout, 200},
        {"/length/10", {}, kCurlOk, 200},
        {"/digest/64", {}, kCurlOk, 401},
        {"/digest/64",
         {"--digest", "-u", std::string(kTestUser) + ":" + kTestPassword},
         kCurlOk,
         200},
        {"/unknown", {}, kCurlOk, 404},
    };
    // Every case runs against the same server, so a route must not depend on earlier requests.
    for (const Case& c : cases) {
        const Fetched fetched = fetch(server.url(c.path), c.options);
        EXPECT_EQ(fetched.curl_exit, c.curl_exit) << c.path << ": " << fetched.error;
        EXPECT_EQ(fetched.status, c.status) << c.path;
    }
    // `FaultServer::body(n)` is the content the byte and length routes send, so bodies can be
    // compared exactly.
    EXPECT_EQ(fetch(server.url("/bytes/1000")).body, FaultServer::body(1000));
    EXPECT_EQ(fetch(server.url("/length/300")).body, FaultServer::body(300));
}

TEST(FaultServerTest, SendsTheContentLengthItIsTold) {
    FaultServer server;
    // curl refuses a length that is not a number; what our client does is the transfer tests' job.
    EXPECT_NE(fetch(server.url("/length/10?value=abc")).curl_exit, kCurlOk);
    // "%20%20" asks for a value of two spaces. The server writes it after "Content-Length: ", so
    // the line holds three spaces in all.
    const std::string blank = raw_get(server.port(), "/length/3?value=%20%20");
    EXPECT_NE(blank.find("\r\nContent-Length:   \r\n"), std::string::npos) << blank;
    // Without a value no Content-Length header is sent at all. The body then ends where the server
    // closes the connection, so it is the last three bytes of the answer.
    const std::string none = raw_get(server.port(), "/length/3");
    EXPECT_EQ(none.find("Content-Length"), std::string::npos) << none;
    EXPECT_EQ(none.substr(none.size() - 3), FaultServer::body(3));
}

TEST(FaultServerTest, LogsEveryRequestHeader) {
    FaultServer server;
    // A tab and a backslash in header values check that the log keeps them unchanged, not escaped.
    fetch(server.url("/bytes/1"),
          {"-A", "agent\twith tab", "-H", "Cache-Control: no-cache", "-H", "X-Odd: back\\slash"});
    // Only one request was sent, so the log must hold exactly one.
    const std::vector<LoggedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/bytes/1");
    EXPECT_EQ(requests[0].header("User-Agent"), "agent\twith tab");
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].header("X-Odd"), "back\\slash");
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_FALSE(requests[0].has_header("Authorization"));
}

TEST(FtpServerTest, AnonymousAndUserLogins) {
    FtpServer server;
    server.write("pub/file.bin", "ftp content");

    // A URL without credentials logs in anonymously.
    const Fetched anonymous = fetch(server.url("/pub/file.bin"));
    EXPECT_EQ(anonymous.curl_exit, kCurlOk) << anonymous.error << server.log();
    EXPECT_EQ(anonymous.body, "ftp content");

    // The second argument asks for a URL with the test user's credentials.
    const Fetched user = fetch(server.url("/pub/file.bin", true));
    EXPECT_EQ(user.curl_exit, kCurlOk) << user.error << server.log();
    EXPECT_EQ(user.body, "ftp content");

    // Built by hand, because the right user with a wrong password is not something `url()` gives.
    const std::string wrong = "ftp://" + std::string(kTestUser) +
                              ":wrong@127.0.0.1:" + std::to_string(server.port()) + "/pub/file.bin";
    EXPECT_EQ(fetch(wrong).curl_exit, kCurlLoginDenied);
}

TEST(FtpServerTest, ServesAGivenDirectory) {
    TempDir repository;
    repository.write("sub/index.txt", "given");
    FtpServer server(repository.path());
    EXPECT_EQ(fetch(server.url("/sub/index.txt")).body, "given") << server.log();
}

TEST(ProxyServerTest, ForwardsOnlyWithCredentials) {
    ProxyServer proxy;
    NginxServer server;
    server.write("file.txt", "through the proxy");
    const std::string credentials = std::string(kTestUser) + ":" + kTestPassword;

    // Without `-U` the proxy itself answers 407, and nothing reaches the server.
    EXPECT_EQ(fetch(server.http_url() + "/file.txt", {"-x", proxy.url()}).status, 407);

    const Fetched http =
        fetch(server.http_url() + "/file.txt", {"-x", proxy.url(), "-U", credentials});
    EXPECT_EQ(http.status, 200) << http.error << proxy.log();
    EXPECT_EQ(http.body, "through the proxy");

    // curl tunnels HTTPS through an HTTP proxy with CONNECT. TLS still runs end to end with the
    // server, so the test authority is still needed.
    const Fetched https =
        fetch(server.https_url() + "/file.txt",
              {"-x", proxy.url(), "-U", credentials, "--cacert", server.ca_certificate().string()});
    EXPECT_EQ(https.curl_exit, kCurlOk) << https.error << proxy.log();
    EXPECT_EQ(https.body, "through the proxy");
}

}  // namespace
}  // namespace skarpel::testing
