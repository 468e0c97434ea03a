// The network back end over HTTP against nginx and the fault server on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fault_server.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "transfer/download_test_support.h"

namespace {

using skarpel::testing::DownloadTest;
using skarpel::testing::FaultServer;
using skarpel::testing::kTestPassword;
using skarpel::testing::kTestUser;
using skarpel::testing::NginxServer;
using skarpel::testing::read_file;
using skarpel::testing::RecordingClient;
using skarpel::testing::TempDir;

// Registers the engine environment once for this binary, as the FTP and proxy tests do.
const auto* const kEngine =
    ::testing::AddGlobalTestEnvironment(new skarpel::testing::EngineEnvironment);

// client records the chunks the manager reports and can supply a Host text or cancel a transfer.
class HttpDownloadTest : public DownloadTest {
  protected:
    std::string destination() const { return dir.file("download.bin"); }

    TempDir dir;
    RecordingClient client;
};

TEST_F(HttpDownloadTest, FetchesTheFileWithTheRequestHeaders) {
    NginxServer server;
    const std::string content(10000, 'z');
    server.write("dir/file.bin", content);
    settings.userAgent = const_cast<char*>("skarpel-test/1.0");
    UpdateDownloadProgress progress{};
    // Installs the recording client's chunk callback, so client.total() can be compared with the
    // bytes written.
    manager(&RecordingClient::Chunk, &client);

    ASSERT_EQ(download(server.http_url() + "/dir/file.bin", destination(), &progress), UPDATE_OK);
    EXPECT_EQ(read_file(destination()), content);
    // The size comes from the Content-Length header through the header callback.
    EXPECT_EQ(progress.fileSize, 10000u);
    EXPECT_EQ(progress.totalBytes, 10000u);
    EXPECT_EQ(progress.filesTotal, 1u);
    EXPECT_EQ(client.total(), 10000u);
    const auto requests = server.requests(1);
    ASSERT_EQ(requests.size(), 1u);
    // Every request asks caches not to serve or keep the file and sends the configured User-Agent.
    EXPECT_EQ(requests[0].header("Cache-Control"), "no-store, no-cache, must-revalidate");
    EXPECT_EQ(requests[0].header("User-Agent"), "skarpel-test/1.0");
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(HttpDownloadTest, SpacesAreEscapedAndMessagesNameTheSourceAsGiven) {
    NginxServer server;
    server.write("dir/with space.bin", "spaced");
    ASSERT_EQ(download(server.http_url() + "/dir/with space.bin", destination()), UPDATE_OK);
    EXPECT_EQ(read_file(destination()), "spaced");
    // On the wire the space is escaped, but the logged message names the URL exactly as given,
    // with its raw spaces.
    EXPECT_EQ(server.requests(1)[0].target, "/dir/with%20space.bin");

    const std::string missing = server.http_url() + "/dir/no such file";
    EXPECT_EQ(download(missing, destination()), UPDATE_ERR_NETWORK_TRANSFER);
    ASSERT_EQ(log.ids(), (std::vector<int>{8}));
    EXPECT_EQ(log.messages[0].args, (std::vector<std::string>{missing}));
}

// The Host header comes from the client only when UPDATE_DOWNLOAD_HOST_HEADER is passed and the
// client's text is not empty. Otherwise libcurl's own host and port are sent, as the second and
// third requests show.
TEST_F(HttpDownloadTest, TheHostHeaderComesFromTheClientWhenAsked) {
    FaultServer server;
    client.host_text = "update.example.com:8080";
    // No chunk callback is given here, only the client that supplies the Host text.
    manager(nullptr, &client);
    const std::string url = server.url("/bytes/10");
    ASSERT_EQ(download(url, destination(), nullptr, UPDATE_DOWNLOAD_HOST_HEADER), UPDATE_OK);
    ASSERT_EQ(download(url, destination(), nullptr, 0), UPDATE_OK);
    client.host_text.clear();
    ASSERT_EQ(download(url, destination(), nullptr, UPDATE_DOWNLOAD_HOST_HEADER), UPDATE_OK);
    const auto requests = server.requests(3);
    ASSERT_EQ(requests.size(), 3u);
    const std::string own_host = "127.0.0.1:" + std::to_string(server.port());
    EXPECT_EQ(requests[0].header("Host"), "update.example.com:8080");
    EXPECT_EQ(requests[1].header("Host"), own_host);
    EXPECT_EQ(requests[2].header("Host"), own_host);
}

// Every final status of 300 or more fails with the status's message, also the redirects that
// libcurl does not follow.
TEST_F(HttpDownloadTest, HttpStatusesFailWithTheirMessages) {
    // For 306 and 418 the generic message 7 carries the status as a second argument; every other
    // status has a message of its own with only the URL.
    FaultServer server;
    struct Case {
        std::string path;
        int message_id;
        std::vector<std::string> extra_args;
    } cases[] = {
        {"/status/404", 8, {}},  {"/status/306", 7, {"306"}}, {"/status/304", 78, {}},
        {"/status/302", 76, {}}, {"/status/300", 74, {}},     {"/status/401", 82, {}},
        {"/status/407", 66, {}}, {"/status/418", 7, {"418"}}, {"/status/500", 96, {}},
        {"/status/503", 67, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        log.messages.clear();
        const std::string url = server.url(c.path);
        EXPECT_EQ(download(url, destination()), UPDATE_ERR_NETWORK_TRANSFER);
        ASSERT_EQ(log.ids(), (std::vector<int>{c.message_id}));
        std::vector<std::string> args{url};
        args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
        EXPECT_EQ(log.messages[0].args, args);
        // The logged code is the transfer error and the level is 4 for every status.
        EXPECT_EQ(log.messages[0].code, UPDATE_ERR_NETWORK_TRANSFER);
        EXPECT_EQ(log.messages[0].level, 4);
    }
}

TEST_F(HttpDownloadTest, RedirectsAreFollowedOnlyToHttpHttpsAndFtp) {
    NginxServer target;
    target.write("file.bin", "redirected");
    FaultServer server;
    ASSERT_EQ(download(server.url("/status/302?location=" + target.http_url() + "/file.bin"),
                       destination()),
              UPDATE_OK);
    EXPECT_EQ(read_file(destination()), "redirected");

    const std::string secret = dir.write("local_secret", "must not be fetched");
    EXPECT_EQ(download(server.url("/status/302?location=file://" + secret), destination()),
              UPDATE_ERR_NETWORK_TRANSFER);
    EXPECT_EQ(log.ids(), (std::vector<int>{19}));
    EXPECT_EQ(read_file(destination()).find("must not"), std::string::npos);
}

TEST_F(HttpDownloadTest, BrokenAnswersFail) {
    FaultServer server;
    // Each broken answer fails with exactly one message, whose first argument is not empty.
    struct Case {
        std::string path;
        int code;
        int message_id;
    } cases[] = {
        {"/reset/5000", UPDATE_ERR_NETWORK_TRANSFER, 19},  // reset in the middle of the body
        {"/short/500", UPDATE_ERR_NETWORK_TRANSFER, 19},   // fewer bytes than announced
        // libcurl itself refuses a length of blanks before the header callback sees it.
        {"/length/10?value=%20%20", UPDATE_ERR_NETWORK_TRANSFER, 19},
        {"/length/10?value=abc", UPDATE_ERR_NETWORK_TRANSFER, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        log.messages.clear();
        UpdateDownloadProgress progress{};
        EXPECT_EQ(download(server.url(c.path), destination(), &progress), c.code);
        EXPECT_EQ(log.ids(), (std::vector<int>{c.message_id}));
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_FALSE(log.messages[0].args.at(0).empty());
    }
}

// Without Content-Length the header callback never fills the record, so it stays zero although the
// whole body arrives.
TEST_F(HttpDownloadTest, AnAnswerWithoutLengthLeavesTheProgressAlone) {
    FaultServer server;
    UpdateDownloadProgress progress{};
    ASSERT_EQ(download(server.url("/length/300"), destination(), &progress), UPDATE_OK);
    EXPECT_EQ(read_file(destination()), FaultServer::body(300));
    EXPECT_EQ(progress.filesTotal, 0u);
    EXPECT_EQ(progress.fileSize, 0u);
}

// A refused connection returns UPDATE_ERR_SERVER_UNREACHABLE, yet the message it logs, 68, carries
// the transfer error code. The returned and the logged code differ.
TEST_F(HttpDownloadTest, UnreachableServersGive562) {
    const int port = skarpel::testing::pick_free_port();  // nothing listens there
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/file";
    EXPECT_EQ(download(url, destination()), UPDATE_ERR_SERVER_UNREACHABLE);
    ASSERT_EQ(log.ids(), (std::vector<int>{68}));
    EXPECT_EQ(log.messages[0].args, (std::vector<std::string>{url}));
    EXPECT_EQ(log.messages[0].code, UPDATE_ERR_NETWORK_TRANSFER);
}

TEST_F(HttpDownloadTest, AStalledBodyTimesOutWith562) {
    // A body that stalls longer than receiveTimeout returns the same code as an unreachable
    // server, but with message 19.
    FaultServer server;
    settings.receiveTimeout = 1;
    EXPECT_EQ(download(server.url("/slow/1000?after=10&delay=8"), destination()),
              UPDATE_ERR_SERVER_UNREACHABLE);
    EXPECT_EQ(log.ids(), (std::vector<int>{19}));
}

TEST_F(HttpDownloadTest, CancelInTheChunkCallbackKeepsTheFirstBlock) {
    // The client cancels on its first chunk: the result is UPDATE_ERR_CANCELLED, nothing is
    // logged, and the file holds exactly that first chunk, matching the start of the body.
    FaultServer server;
    client.cancel_at_chunk = 1;
    manager(&RecordingClient::Chunk, &client);
    EXPECT_EQ(download(server.url("/bytes/200000"), destination()), UPDATE_ERR_CANCELLED);
    EXPECT_TRUE(log.messages.empty());
    ASSERT_EQ(client.chunks.size(), 1u);
    const std::string written = read_file(destination());
    EXPECT_EQ(written.size(), client.chunks[0]);
    EXPECT_EQ(written, FaultServer::body(written.size()));
}

TEST_F(HttpDownloadTest, ServerAuthentication) {
    NginxServer basic;
    basic.write("auth/file.bin", "behind basic");
    FaultServer digest;
    settings.shareUsername = const_cast<char*>(kTestUser);
    settings.sharePassword = const_cast<char*>(kTestPassword);
    // Both UPDATE_AUTH_ANY and the explicit pair of Basic and Digest pass the Basic server and the
    // Digest server with the same credentials.
    for (const int auth_type : {UPDATE_AUTH_ANY, UPDATE_AUTH_BASIC | UPDATE_AUTH_DIGEST}) {
        SCOPED_TRACE(auth_type);
        settings.authType = auth_type;
        renew_manager();
        EXPECT_EQ(download(basic.http_url() + "/auth/file.bin", destination()), UPDATE_OK);
        EXPECT_EQ(read_file(destination()), "behind basic");
        EXPECT_EQ(download(digest.url("/digest/100"), destination()), UPDATE_OK);
        EXPECT_EQ(read_file(destination()), FaultServer::body(100));
    }
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(HttpDownloadTest, WrongCredentialsFailWith401AndNoPasswordIsShown) {
    NginxServer server;
    server.write("auth/file.bin", "behind basic");
    // The credentials are in the URL. The wrong password draws 401 (message 82), and the logged
    // arguments keep the host but drop the password.
    const std::string url = "http://" + std::string(kTestUser) +
                            ":wrong-password@127.0.0.1:" + std::to_string(server.http_port()) +
                            "/auth/file.bin";
    EXPECT_EQ(download(url, destination()), UPDATE_ERR_NETWORK_TRANSFER);
    ASSERT_EQ(log.ids(), (std::vector<int>{82}));
    EXPECT_EQ(log.all_args().find("wrong-password"), std::string::npos);
    EXPECT_NE(log.all_args().find("127.0.0.1"), std::string::npos);
}

TEST_F(HttpDownloadTest, ConnectsToTheChosenAddressWithTheNameInTheUrl) {
    // The fifth argument is the address to connect to, while the Host header keeps the name and
    // port from the URL.
    NginxServer server;
    server.write("file.bin", "by address");
    // The name is never looked up: the connection goes to the chosen address.
    const std::string url =
        "http://update.skarpel.test:" + std::to_string(server.http_port()) + "/file.bin";
    ASSERT_EQ(download(url, destination(), nullptr, 0, "127.0.0.1"), UPDATE_OK);
    EXPECT_EQ(read_file(destination()), "by address");
    EXPECT_EQ(server.requests(1)[0].header("Host"),
              "update.skarpel.test:" + std::to_string(server.http_port()));
}

// With libcurl resolving names itself, a transfer that failed over IPv6 is tried again over IPv4;
// afterwards the manager keeps asking for IPv6.
TEST_F(HttpDownloadTest, AFailureOverIpv6IsRetriedOverIpv4) {
    // A Python server listening only on ::1 serves the files; the port it prints is read back to
    // build the URL.
    TempDir served;
    served.write("file.bin", "over ipv6");
    const skarpel::testing::BackgroundProcess ipv6_server(
        {skarpel::testing::system_python3().string(), "-c",
         "import http.server, os, socket, sys\n"
         "class Server(http.server.ThreadingHTTPServer):\n"
         "    address_family = socket.AF_INET6\n"
         "os.chdir(sys.argv[1])\n"
         "server = Server(('::1', 0), http.server.SimpleHTTPRequestHandler)\n"
         "print('port', server.server_address[1], flush=True)\n"
         "server.serve_forever()\n",
         served.path().string()});
    const int port = skarpel::testing::wait_for_announced_port(ipv6_server, "IPv6 HTTP server");
    const std::string base = "http://[::1]:" + std::to_string(port);
    // dnsResolve off leaves name resolution to libcurl, the case the comment above describes.
    settings.dnsResolve = false;

    EXPECT_NE(download(base + "/missing.bin", destination()), UPDATE_OK);
    ASSERT_FALSE(log.messages.empty());
    // The first message, 184, names the IPv6 address that failed, before the retry over IPv4.
    EXPECT_EQ(log.messages[0].message_id, 184);
    EXPECT_EQ(log.messages[0].args, (std::vector<std::string>{"::1"}));

    log.messages.clear();
    // After the failure the manager still tries IPv6, so a file served only on ::1 downloads.
    ASSERT_EQ(download(base + "/file.bin", destination()), UPDATE_OK);
    EXPECT_EQ(read_file(destination()), "over ipv6");
}

}  // namespace
