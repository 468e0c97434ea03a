// Whole bundle runs of the skarpel program against a repository that mkrepo built, served as a
// local directory, by nginx over HTTP and HTTPS, and by an FTP server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mkrepo/mkrepo.h"
#include "support/child_process.h"
#include "support/ftp_server.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "zip_inspection.h"

namespace fs = std::filesystem;
using skarpel::testing::BackgroundProcess;
using skarpel::testing::FtpServer;
using skarpel::testing::NginxServer;
using skarpel::testing::ProcessOptions;
using skarpel::testing::ProcessResult;
using skarpel::testing::read_file;
using skarpel::testing::read_zip_directory;
using skarpel::testing::run_process;
using skarpel::testing::TempDir;
using skarpel::testing::TempDirTest;
using skarpel::testing::unzip_test_passes;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

namespace {

constexpr const char* kRepository = R"(
platform linux_glibc22 win32
module CORE version=1.0.0.1 source=common/core
file core.dat size=20000 version=1.0.0.1
file notes.txt size=3000
include defs.upd

# An included file's modules merge into the including one, which keeps its own SOURCE.
upd defs.upd
module DEFS source=common/core
file defs0.vdf size=50000 fill=random

platform linux_glibc22
module SCANNER version=2.0.0.0 source=linux/scanner
file bin/kxscan kind=elf size=40000 version=2.0.0.0
# The updater's own module: bundled like any other, never started on the machine that bundles.
module SELFUPDATE version=2.0.0.0 source=linux/selfupdate
file bin/kxupdate kind=elf size=20000 version=2.0.0.0
)";

const std::vector<std::string> kLinuxBundle = {
    "core.dat",     "notes.txt", "defs0.vdf", "kxscan", "kxupdate", "master.idx",
    "defs.info.gz", "skarpel-linux_glibc22-int.info.gz"};

const char* const kLinuxArchive = "skarpel-linux_glibc22-int.zip";

void build_repository(const fs::path& output, const char* description = kRepository) {
    std::string error;
    ASSERT_TRUE(MkrepoBuildFromText(description, output.parent_path(), output,
                                    {SKARPEL_TEST_RELEASE_KEY, SKARPEL_TEST_SECOND_KEY}, &error))
        << error;
}

std::vector<std::string> entry_names(const fs::path& archive) {
    std::vector<std::string> names;
    for (const auto& entry : read_zip_directory(archive)) names.push_back(entry.name);
    return names;
}

// The content of one entry, unpacked by the unzip program.
std::string entry_content(const fs::path& archive, const std::string& name) {
    return run_process({"unzip", "-p", archive.string(), name}).out;
}

class SkarpelBundleTest : public TempDirTest {
protected:
    void SetUp() override {
        fs::create_directories(program_dir());
        fs::copy_file(SKARPEL_PROGRAM, program_dir() / "skarpel");
        fs::copy_file(SKARPEL_MESSAGES, program_dir() / "skarpel_msg.kxr");
        fs::create_directories(install_dir());
        build_repository(repository());
    }

    fs::path program_dir() const { return dir.path() / "prog"; }
    fs::path install_dir() const { return dir.path() / "install"; }
    fs::path repository() const { return dir.path() / "repo"; }
    fs::path archive(const char* name = kLinuxArchive) const { return install_dir() / name; }

    // Writes skarpel.conf with the install directory, the servers and the platform.
    void configure(const std::string& servers, const std::string& platform = "linux_glibc22",
                   const std::string& more = "") const {
        dir.write("prog/skarpel.conf", "install-dir = " + install_dir().string() +
                                           "\ninternet-srvs = " + servers +
                                           "\nplatform = " + platform + "\n" + more);
    }
    ProcessOptions options() const {
        ProcessOptions options;
        options.working_dir = dir.path();
        options.time_limit = std::chrono::seconds(120);
        options.extra_env = env;
        return options;
    }
    ProcessResult run() const { return run_process({(program_dir() / "skarpel").string()}, options()); }

    // Only the bundle stays in the install directory: staging and backup directories are gone.
    std::vector<std::string> install_dir_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(install_dir())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::vector<std::pair<std::string, std::string>> env;
};

void expect_complete_linux_bundle(const fs::path& archive, const fs::path& repository) {
    EXPECT_TRUE(unzip_test_passes(archive));
    EXPECT_THAT(entry_names(archive), UnorderedElementsAreArray(kLinuxBundle));
    EXPECT_EQ(entry_content(archive, "master.idx"), "");
    // Info files go in as fetched: compressed, byte for byte.
    EXPECT_EQ(entry_content(archive, "skarpel-linux_glibc22-int.info.gz"),
              read_file(repository / "idx/skarpel-linux_glibc22-int.info.gz"));
}

TEST_F(SkarpelBundleTest, LocalDirectoryServerGivesACompleteBundle) {
    configure(repository().string());
    const ProcessResult result = run();
    ASSERT_EQ(result.exit_status, 0) << result.describe();
    expect_complete_linux_bundle(archive(), repository());
    // Every file was new, so the report lists each; then the archive's path.
    for (const char* name : {"core.dat", "notes.txt", "defs0.vdf", "kxscan"}) {
        EXPECT_THAT(result.out, HasSubstr(std::string(name) + "\n"));
    }
    EXPECT_THAT(result.out, HasSubstr(archive().string()));
    EXPECT_EQ(install_dir_entries(), std::vector<std::string>{kLinuxArchive});
    EXPECT_EQ(result.err, "");
}

TEST_F(SkarpelBundleTest, NetworkServersGiveTheSameBundle) {
    NginxServer nginx({}, repository());
    FtpServer ftp(repository());
    const std::string ca = nginx.ca_certificate().string();
    const struct {
        const char* what;
        std::string servers;
    } cases[] = {
        {"http", nginx.http_url()},
        {"https", nginx.https_url()},
        {"ftp", ftp.base_url()},
    };
    env = {{"SSL_CERT_FILE", ca}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(archive());
        configure(c.servers);
        const ProcessResult result = run();
        ASSERT_EQ(result.exit_status, 0) << result.describe();
        expect_complete_linux_bundle(archive(), repository());
    }
}

// Servers see the tool's user agent: the platform's info file, the tool's name and the locale, whose
// header separators and control characters are dropped.
TEST_F(SkarpelBundleTest, ServersSeeTheUserAgent) {
    NginxServer nginx({}, repository());
    configure(nginx.http_url());
    env = {{"LC_ALL", "en_US.UTF-8); evil(\r\nX-Injected: 1"}};
    const ProcessResult result = run();
    ASSERT_EQ(result.exit_status, 0) << result.describe();
    const auto requests = nginx.requests();
    ASSERT_FALSE(requests.empty());
    const std::string agent = requests.front().header("User-Agent");
    EXPECT_THAT(agent, ::testing::StartsWith("@NEPO@1.0;Kestrix-Skarpel/"));
    EXPECT_THAT(agent, HasSubstr(" (; SKARPEL-LINUX_GLIBC22-INT; "));
    EXPECT_THAT(agent, HasSubstr("; EN_US.UTF-8 EVILX-INJECTED: 1; "));
    EXPECT_FALSE(requests.front().has_header("X-Injected"));
    EXPECT_TRUE(agent.ends_with(")"));
}

// The temporary directory next to the program outlives the run: a second run finds the files it
// holds up to date, fetches only the index files and still bundles every file.
TEST_F(SkarpelBundleTest, ASecondRunReusesTheDownloadsAndBundlesEverything) {
    configure(repository().string());
    ASSERT_EQ(run().exit_status, 0);
    fs::remove(archive());
    fs::remove_all(repository() / "common");
    fs::remove_all(repository() / "linux");

    const ProcessResult result = run();
    ASSERT_EQ(result.exit_status, 0) << result.describe();
    EXPECT_THAT(result.out, HasSubstr("All files were up to date"));
    expect_complete_linux_bundle(archive(), repository());
}

// Without the test's certificate authority the HTTPS server is not trusted: no bundle.
TEST_F(SkarpelBundleTest, AnUntrustedHttpsServerGivesNoBundle) {
    NginxServer nginx({}, repository());
    configure(nginx.https_url());
    const ProcessResult result = run();
    EXPECT_EQ(result.exit_status, 1) << result.describe();
    EXPECT_THAT(result.err, HasSubstr("Error: "));
    EXPECT_FALSE(fs::exists(archive()));
}

// A corrupt module file on the first server fails its digest; the check starts again on the next
// server, and the bundle holds the good file.
TEST_F(SkarpelBundleTest, ADigestFailureRestartsOnTheNextServer) {
    const fs::path broken = dir.path() / "broken";
    build_repository(broken);
    for (const char* form : {".gz", ".lz"}) {
        const fs::path packed = broken / (std::string("common/core/core.dat") + form);
        const fs::path donor = broken / (std::string("common/core/notes.txt") + form);
        fs::copy_file(donor, packed, fs::copy_options::overwrite_existing);
    }
    configure(broken.string() + "," + repository().string());
    const ProcessResult result = run();
    ASSERT_EQ(result.exit_status, 0) << result.describe();
    expect_complete_linux_bundle(archive(), repository());
}

TEST_F(SkarpelBundleTest, AnIndexWithoutFilesGivesABundleOfIndexFilesOnly) {
    const fs::path empty = dir.path() / "empty";
    build_repository(empty, "platform linux_glibc22\nmodule CORE source=common/core\n");
    configure(empty.string());
    const ProcessResult result = run();
    ASSERT_EQ(result.exit_status, 0) << result.describe();
    EXPECT_THAT(result.out, HasSubstr("All files were up to date"));
    EXPECT_THAT(entry_names(archive()),
                UnorderedElementsAreArray({"master.idx", "skarpel-linux_glibc22-int.info.gz"}));
}

// Every platform of the table gets its bundle, named after the platform, with its own info file;
// the generic Windows ones also carry the server's "sk_" copy under the info file's name.
TEST_F(SkarpelBundleTest, EveryPlatformGetsItsBundle) {
    const fs::path all = dir.path() / "all";
    build_repository(all, "platform all\nmodule CORE source=common/core\nfile core.dat size=5000\n");
    const char* const platforms[] = {
        "freebsd_v62",        "linux_glibc22",        "linux_glibc22_s390", "openbsd_v39",
        "solaris_sparc",      "solaris_sparc64_v8",   "linux_glibc24_x86_64", "macosx_x86_32",
        "macosx_x86_64",      "win32",                "win64",              "win_kx13"};
    for (const char* platform : platforms) {
        SCOPED_TRACE(platform);
        const std::string info = fs::path(MkrepoPlatformInfoPath(platform)).filename().string();
        ASSERT_FALSE(info.empty());
        const bool generic_windows = std::string(platform) == "win32" ||
                                     std::string(platform) == "win_kx13";
        if (generic_windows) dir.write("all/idx/sk_" + info, read_file(all / "idx" / info));
        fs::remove_all(install_dir());
        fs::create_directories(install_dir());
        configure(all.string(), platform);

        const ProcessResult result = run();
        ASSERT_EQ(result.exit_status, 0) << result.describe();
        const std::vector<std::string> bundles = install_dir_entries();
        ASSERT_EQ(bundles.size(), 1u);
        const fs::path bundle = install_dir() / bundles.front();
        EXPECT_TRUE(unzip_test_passes(bundle));
        EXPECT_THAT(entry_names(bundle), UnorderedElementsAreArray(std::vector<std::string>{"core.dat", "master.idx", info}));
        for (const auto& entry : read_zip_directory(bundle)) {
            EXPECT_EQ(entry.dosDate, 0) << entry.name;
            EXPECT_EQ(entry.dosTime, 0) << entry.name;
        }
        if (generic_windows) {
            EXPECT_EQ(entry_content(bundle, info), read_file(all / "idx" / info));
        }
    }
}

// When the archive cannot be put in place, the run fails, the staging directory stays for a look,
// and no temporary archive is left behind.
TEST_F(SkarpelBundleTest, AFailedArchiveKeepsTheStagingDirectory) {
    dir.write("install/" + std::string(kLinuxArchive) + "/in-the-way", "a folder of that name");
    configure(repository().string());
    const ProcessResult result = run();
    EXPECT_EQ(result.exit_status, 1) << result.describe();
    EXPECT_THAT(result.err, HasSubstr("Error: "));
    std::vector<std::string> entries = install_dir_entries();
    std::sort(entries.begin(), entries.end());
    ASSERT_EQ(entries.size(), 2u) << ::testing::PrintToString(entries);
    EXPECT_EQ(entries[0].rfind("linux_glibc22-tmp-", 0), 0u);
    EXPECT_TRUE(fs::exists(install_dir() / entries[0] / "core.dat"));
    EXPECT_EQ(entries[1], kLinuxArchive);
}

// The generic Windows bundles carry the server's "sk_" copy of the info file under the info
// file's own name.
TEST_F(SkarpelBundleTest, Win32BundleCarriesTheSkCopyOfTheInfoFile) {
    const std::string copy = "a copy of the info file kept for bundles";
    dir.write("repo/idx/sk_skarpel-win32-int.info.gz", copy);
    configure(repository().string(), "win32");
    const ProcessResult result = run();
    ASSERT_EQ(result.exit_status, 0) << result.describe();
    const fs::path bundle = archive("vdf_skarpel.zip");
    EXPECT_EQ(entry_content(bundle, "skarpel-win32-int.info.gz"), copy);
    EXPECT_THAT(entry_names(bundle), ::testing::Contains("core.dat"));
    EXPECT_THAT(entry_names(bundle), ::testing::Not(::testing::Contains("kxscan")));
}

// A failed run reports its errors, exits with 1 and leaves the earlier bundle as it was.
TEST_F(SkarpelBundleTest, AFailedRunKeepsTheEarlierBundle) {
    configure(repository().string());
    ASSERT_EQ(run().exit_status, 0);
    const std::string earlier = read_file(archive());

    configure((dir.path() / "no-such-repository").string());
    const ProcessResult result = run();
    EXPECT_EQ(result.exit_status, 1) << result.describe();
    EXPECT_THAT(result.err, HasSubstr("Error: "));
    EXPECT_EQ(read_file(archive()), earlier);
}

// A server that answers every connection with a long body, one byte per `interval`, until the client
// goes away: a transfer from it runs until it is cancelled. The download checks for an interrupt
// per received chunk, so the interval is also how long an interrupt waits to be honoured.
class TrickleServer {
public:
    explicit TrickleServer(std::chrono::milliseconds interval = std::chrono::milliseconds(20))
        : interval_(interval) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("trickle server: cannot listen");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TrickleServer() {
        stop_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void serve() {
        while (!stop_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n";
            bool open = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
            auto next_byte = std::chrono::steady_clock::now() + interval_;
            while (open && !stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (std::chrono::steady_clock::now() < next_byte) continue;
                open = ::send(client, "x", 1, MSG_NOSIGNAL) == 1;
                next_byte += interval_;
            }
            ::close(client);
        }
    }

    std::chrono::milliseconds interval_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Waits up to `limit` for the program to end; true when it did.
bool ends_within(const BackgroundProcess& process, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (process.running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !process.running();
}

// SIGINT or SIGTERM during a transfer cancels it: the run prints message 2032 and ends with the
// error report and status 1.
TEST_F(SkarpelBundleTest, AnInterruptCancelsTheRunningTransfer) {
    TrickleServer server;
    configure(server.url());
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        BackgroundProcess skarpel({(program_dir() / "skarpel").string()}, options());
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        ASSERT_EQ(::kill(skarpel.pid(), signal_number), 0);
        EXPECT_TRUE(ends_within(skarpel, std::chrono::seconds(10)));
        const ProcessResult result = skarpel.stop();
        EXPECT_EQ(result.exit_status, 1) << result.describe();
        EXPECT_THAT(result.out, HasSubstr("Interrupted by a signal"));
        EXPECT_THAT(result.err, HasSubstr("Error: "));
        EXPECT_FALSE(fs::exists(archive()));
    }
}

// The interrupt handler is one-shot: while the run still waits for the server after the first SIGINT,
// a second one ends the process at once, by the signal.
TEST_F(SkarpelBundleTest, ASecondInterruptEndsTheProgramAtOnce) {
    TrickleServer server(std::chrono::minutes(2));
    configure(server.url(), "linux_glibc22", "receive-timeout = 300\n");
    BackgroundProcess skarpel({(program_dir() / "skarpel").string()}, options());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(::kill(skarpel.pid(), SIGINT), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (skarpel.out().find("Interrupted by a signal") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(skarpel.running()) << "the first interrupt should wait for the next chunk";
    ASSERT_EQ(::kill(skarpel.pid(), SIGINT), 0);
    EXPECT_TRUE(ends_within(skarpel, std::chrono::seconds(5)));
    const ProcessResult result = skarpel.stop();
    EXPECT_EQ(result.signal, SIGINT) << result.describe();
    EXPECT_THAT(result.out, HasSubstr("Interrupted by a signal"));
    EXPECT_FALSE(fs::exists(archive()));
}

}  // namespace
