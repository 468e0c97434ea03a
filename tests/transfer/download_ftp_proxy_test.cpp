// The network back end over FTP (pyftpdlib) and through an HTTP proxy that requires credentials
// (tinyproxy), on loopback.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ftp_server.h"
#include "support/nginx_server.h"
#include "support/proxy_server.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "transfer/download_test_support.h"

namespace {

using skarpel::testing::DownloadTest;
using skarpel::testing::FtpServer;
using skarpel::testing::kTestPassword;
using skarpel::testing::kTestUser;
using skarpel::testing::NginxServer;
using skarpel::testing::ProxyServer;
using skarpel::testing::read_file;
using skarpel::testing::TempDir;

// Registers the engine environment once for this test binary; the pointer is kept only so the call
// runs during static initialisation.
const auto* const kEngine =
    ::testing::AddGlobalTestEnvironment(new skarpel::testing::EngineEnvironment);

// The manager, settings and log come from DownloadTest; this fixture adds only a temporary
// directory for the downloaded files.
class FtpDownloadTest : public DownloadTest {
  protected:
    std::string destination() const { return dir.file("download.bin"); }
    TempDir dir;
};

TEST_F(FtpDownloadTest, AnonymousAndWithTheServerCredentials) {
    FtpServer server;
    server.write("dir/file.bin", "over ftp");
    ASSERT_EQ(download(server.url("/dir/file.bin"), destination()), UPDATE_OK) << server.log();
    EXPECT_EQ(read_file(destination()), "over ftp");

    // The settings take non-const char pointers, hence the casts around string literals.
    settings.shareUsername = const_cast<char*>(kTestUser);
    settings.sharePassword = const_cast<char*>(kTestPassword);
    // Rebuilds the manager so the next download is made with the credentials just set; the
    // server's log then shows the user name.
    renew_manager();
    EXPECT_EQ(download(server.url("/dir/file.bin"), dir.file("second.bin")), UPDATE_OK);
    EXPECT_EQ(read_file(dir.file("second.bin")), "over ftp");
    EXPECT_NE(server.log().find(kTestUser), std::string::npos);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(FtpDownloadTest, AMissingFileFailsWithoutShowingThePassword) {
    FtpServer server;
    // A missing file is a transfer error logged as message 19, and no logged argument carries the
    // password.
    EXPECT_EQ(download(server.url("/missing.bin", true), destination()),
              UPDATE_ERR_NETWORK_TRANSFER);
    EXPECT_EQ(log.ids(), (std::vector<int>{19}));
    EXPECT_EQ(log.all_args().find(kTestPassword), std::string::npos);
}

// The proxy settings decide; the environment's proxy serves only when the settings ask for it.
class ProxyDownloadTest : public DownloadTest {
  protected:
    // Clears every proxy variable in both spellings, so the runner's environment can neither route
    // the loopback traffic through a proxy nor exempt it. The destructor removes the one variable
    // that the last test sets.
    ProxyDownloadTest() {
        for (const char* name :
             {"no_proxy", "NO_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
            unsetenv(name);
        }
        server.write("file.bin", "through the proxy");
    }
    ~ProxyDownloadTest() override { unsetenv("http_proxy"); }

    // Points the settings at the loopback proxy; a null user or password leaves that field unset.
    void use_proxy(const char* user, const char* password) {
        settings.proxyHost = const_cast<char*>("127.0.0.1");
        settings.proxyPort = proxy.port();
        settings.proxyUsername = const_cast<char*>(user);
        settings.proxyPassword = const_cast<char*>(password);
    }
    std::string file_url() const { return server.http_url() + "/file.bin"; }
    std::string destination() const { return dir.file("download.bin"); }
    // True when a request for the file reached the proxy.
    bool proxy_forwarded() const { return proxy.log().find("/file.bin") != std::string::npos; }

    TempDir dir;
    NginxServer server;
    ProxyServer proxy;
};

TEST_F(ProxyDownloadTest, TheProxyWithItsCredentials) {
    use_proxy(kTestUser, kTestPassword);
    ASSERT_EQ(download(file_url(), destination()), UPDATE_OK) << proxy.log();
    EXPECT_EQ(read_file(destination()), "through the proxy");
    EXPECT_TRUE(proxy_forwarded()) << proxy.log();
}

// A user name without password goes alone; a password without user name sends nothing. The
// proxy asks for credentials with 407 when none came and refuses wrong ones with 401.
TEST_F(ProxyDownloadTest, IncompleteProxyCredentialsAreRefusedByTheProxy) {
    // A missing user name makes the proxy ask with 407 (message 66), while a user alone or a wrong
    // password draws 401 (message 82).
    struct Case {
        const char* user;
        const char* password;
        int message_id;
    } cases[] = {
        {nullptr, kTestPassword, 66},
        {kTestUser, nullptr, 82},
        {kTestUser, "wrong", 82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user != nullptr ? c.user : "-") + "/" +
                     (c.password != nullptr ? c.password : "-"));
        // The log is emptied for each case, so the ids compared below come from this case only.
        log.messages.clear();
        use_proxy(c.user, c.password);
        renew_manager();
        EXPECT_EQ(download(file_url(), destination()), UPDATE_ERR_NETWORK_TRANSFER);
        EXPECT_EQ(log.ids(), (std::vector<int>{c.message_id}));
    }
}

TEST_F(ProxyDownloadTest, WithoutAProxyHostTheEnvironmentServesOnlyWhenAsked) {
    // The environment proxy carries valid credentials, so the only thing that decides whether it
    // is used is the useSystemProxy setting.
    const std::string environment_proxy = "http://" + std::string(kTestUser) + ":" + kTestPassword +
                                          "@127.0.0.1:" + std::to_string(proxy.port());
    setenv("http_proxy", environment_proxy.c_str(), 1);

    settings.useSystemProxy = false;
    // The manager built by the fixture goes straight to the server, so the proxy log never sees
    // the file.
    ASSERT_EQ(download(file_url(), destination()), UPDATE_OK);
    EXPECT_FALSE(proxy_forwarded()) << proxy.log();

    settings.useSystemProxy = true;
    // The manager is rebuilt so the changed useSystemProxy takes effect, and the request then goes
    // through the environment's proxy.
    renew_manager();
    EXPECT_EQ(download(file_url(), destination()), UPDATE_OK);
    EXPECT_TRUE(proxy_forwarded()) << proxy.log();
}

}  // namespace
