// The network back end over HTTPS against nginx with a certificate authority made by the test: the
// chain and the server's name are checked, also when the connection goes to a chosen address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "transfer/download_test_support.h"

namespace {

using skarpel::testing::DownloadTest;
using skarpel::testing::NginxOptions;
using skarpel::testing::NginxServer;
using skarpel::testing::read_file;
using skarpel::testing::TempDir;

const auto* const kEngine =
    ::testing::AddGlobalTestEnvironment(new skarpel::testing::EngineEnvironment);

// The trust store is the TLS library's default unless SSL_CERT_FILE names another; the tests name
// the authority of their server, or nothing at all.
class HttpsDownloadTest : public DownloadTest {
  protected:
    ~HttpsDownloadTest() override { unsetenv("SSL_CERT_FILE"); }

    void trust(const NginxServer& server) {
        setenv("SSL_CERT_FILE", server.ca_certificate().c_str(), 1);
    }
    std::string destination() const { return dir.file("download.bin"); }
    static std::string url_with_host(const NginxServer& server, const std::string& host) {
        return "https://" + host + ":" + std::to_string(server.https_port()) + "/file.bin";
    }

    TempDir dir;
};

TEST_F(HttpsDownloadTest, AVerifiedChainWithTheRightNamePasses) {
    NginxServer server;
    server.write("file.bin", "over tls");
    trust(server);
    ASSERT_EQ(download(server.https_url() + "/file.bin", destination()), UPDATE_OK);
    EXPECT_EQ(read_file(destination()), "over tls");
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(HttpsDownloadTest, AnUnknownAuthorityFails) {
    NginxServer server;
    server.write("file.bin", "over tls");
    unsetenv("SSL_CERT_FILE");
    EXPECT_EQ(download(server.https_url() + "/file.bin", destination()),
              UPDATE_ERR_NETWORK_TRANSFER);
    EXPECT_EQ(log.ids(), (std::vector<int>{19}));
}

TEST_F(HttpsDownloadTest, ACertificateForAnotherNameFails) {
    NginxServer server(NginxOptions{"other.skarpel.test"});
    server.write("file.bin", "over tls");
    trust(server);
    EXPECT_EQ(download(server.https_url() + "/file.bin", destination()),
              UPDATE_ERR_NETWORK_TRANSFER);
    EXPECT_EQ(log.ids(), (std::vector<int>{19}));
}

// Server selection chose 127.0.0.1 for the name: the certificate is checked against the name.
TEST_F(HttpsDownloadTest, AChosenAddressIsCheckedAgainstTheServersName) {
    NginxServer server(NginxOptions{"update.skarpel.test"});
    server.write("file.bin", "by address");
    trust(server);
    ASSERT_EQ(download(url_with_host(server, "update.skarpel.test"), destination(), nullptr, 0,
                       "127.0.0.1"),
              UPDATE_OK);
    EXPECT_EQ(read_file(destination()), "by address");
    EXPECT_EQ(server.requests(1)[0].header("Host"),
              "update.skarpel.test:" + std::to_string(server.https_port()));

    // The address in the URL itself is not the certificate's name.
    EXPECT_EQ(download(url_with_host(server, "127.0.0.1"), destination()),
              UPDATE_ERR_NETWORK_TRANSFER);
    EXPECT_EQ(log.ids(), (std::vector<int>{19}));
}

TEST_F(HttpsDownloadTest, AChosenAddressDoesNotExcuseAWrongName) {
    NginxServer server(NginxOptions{"other.skarpel.test"});
    server.write("file.bin", "by address");
    trust(server);
    EXPECT_EQ(download(url_with_host(server, "update.skarpel.test"), destination(), nullptr, 0,
                       "127.0.0.1"),
              UPDATE_ERR_NETWORK_TRANSFER);
    EXPECT_EQ(log.ids(), (std::vector<int>{19}));
}

}  // namespace
