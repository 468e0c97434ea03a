// The skarpel program run as a user runs it: options from both sources, the checks, the exit
// status and what ends up in the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using skarpel::testing::ProcessResult;
using skarpel::testing::read_file;
using skarpel::testing::run_process;
using skarpel::testing::TempDirTest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr int kFailed = 1;

class SkarpelProgramTest : public TempDirTest {
protected:
    void SetUp() override {
        fs::create_directories(program_dir());
        fs::copy_file(SKARPEL_PROGRAM, program());
        fs::copy_file(SKARPEL_MESSAGES, program_dir() / "skarpel_msg.kxr");
        fs::create_directories(install_dir());
    }

    fs::path program_dir() const { return dir.path() / "prog"; }
    fs::path program() const { return program_dir() / "skarpel"; }
    fs::path install_dir() const { return dir.path() / "install"; }
    std::string install_option() const { return "--install-dir=" + install_dir().string(); }
    void write_config(const std::string& text, const char* name = "skarpel.conf") const {
        dir.write("prog/" + std::string(name), text);
    }
    std::string log() const { return read_file(program_dir() / "skarpel.log"); }

    // Runs the program from the test's directory (not the program's).
    ProcessResult run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), program().string());
        skarpel::testing::ProcessOptions options;
        options.working_dir = dir.path();
        options.time_limit = std::chrono::seconds(60);
        return run_process(arguments, options);
    }

    std::vector<std::string> staging_directories() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(install_dir())) {
            const std::string name = entry.path().filename().string();
            if (name.find("-tmp-") != std::string::npos) names.push_back(name);
        }
        return names;
    }
};

TEST_F(SkarpelProgramTest, HelpAndVersionEndWithZero) {
    const ProcessResult help = run({"--help"});
    EXPECT_EQ(help.exit_status, 0) << help.describe();
    EXPECT_THAT(help.out, HasSubstr("--install-dir=str"));
    EXPECT_THAT(help.out, Not(HasSubstr("install-path")));

    const ProcessResult version = run({"-v"});
    EXPECT_EQ(version.exit_status, 0) << version.describe();
    EXPECT_EQ(version.out, "update library version : 2.1.1.12\nskarpel version : 1.1.1.0\n");
}

// Every option error ends with the error report on standard error, the hint to --help on standard
// output, and status 1.
TEST_F(SkarpelProgramTest, OptionErrorsEndWithTheErrorReportAndStatusOne) {
    struct Case {
        const char* what;
        std::string config;
        std::vector<std::string> arguments;
        const char* error;
    };
    const Case cases[] = {
        {"no configuration file", "", {"--config=missing.conf"}, "missing.conf"},
        {"install-dir nowhere", "\n", {}, "\"install-dir\""},
        {"xvdf with nvdf", "xvdf\n", {install_option(), "--nvdf"}, "exclude each other"},
        {"unknown platform", "", {install_option(), "--platform=linux"}, "'win_kx13'"},
        {"quiet in the configuration file", "quiet\n", {install_option()}, "line '1'"},
        {"negative retries", "retries = -1\n", {install_option()}, "\"retries\""},
        {"negative retry timeout", "", {install_option(), "--timeout=-5"}, "\"retry-timeout\""},
        {"negative connect timeout", "connect-timeout=-1\n", {install_option()},
         "\"connect-timeout\""},
        {"negative receive timeout", "receive-timeout=-1\n", {install_option()},
         "\"receive-timeout\""},
        {"proxy port zero", "", {install_option(), "--proxy-port=0"}, "\"proxy-port\""},
        {"proxy port too large", "proxy-port 65536\n", {install_option()}, "\"proxy-port\""},
        {"unknown option", "", {install_option(), "--no-such-option"}, "no-such-option"},
        {"option text that looks like a format", "", {install_option(), "--%s%n%x"}, "%s%n%x"},
        {"unknown protocol", "internet-protocol=ipv5\n", {install_option()},
         "\"internet-protocol\""},
        {"unknown authentication", "", {install_option(), "--update-auth-type=kerberos"},
         "\"update-auth-type\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_config(c.config);
        const ProcessResult result = run(c.arguments);
        EXPECT_EQ(result.exit_status, kFailed) << result.describe();
        EXPECT_THAT(result.err, HasSubstr("Error: "));
        EXPECT_THAT(result.err, HasSubstr(c.error));
        EXPECT_THAT(result.out, HasSubstr(program().string() + " --help"));
        EXPECT_TRUE(staging_directories().empty());
    }
}

TEST_F(SkarpelProgramTest, BothWrongChoicesAreReported) {
    write_config("internet-protocol=ipv5\nupdate-auth-type=kerberos\n");
    const ProcessResult result = run({install_option()});
    EXPECT_EQ(result.exit_status, kFailed);
    EXPECT_THAT(result.err, HasSubstr("\"internet-protocol\""));
    EXPECT_THAT(result.err, HasSubstr("\"update-auth-type\""));
}

TEST_F(SkarpelProgramTest, ConfigurationPrecedence) {
    const fs::path from_file = dir.path() / "from_file";
    const fs::path from_compat = dir.path() / "from_compat";
    fs::create_directories(from_file);
    fs::create_directories(from_compat);
    // The main spelling in the file beats the old spelling on the command line; the command line
    // beats the file for the same spelling.
    write_config("install-dir = " + from_file.string() +
                 "\nproxy-host = proxy.invalid\nproxy-port = 3128\nplatform=linux_glibc22\n");
    const ProcessResult result =
        run({"--install-path=" + from_compat.string(), "--proxy-port=8181"});
    EXPECT_THAT(result.err, Not(HasSubstr("\"install-dir\""))) << result.describe();
    EXPECT_THAT(log(), HasSubstr("Staging directory: " + from_file.string() + "/linux_glibc22-tmp-"));
    EXPECT_THAT(log(), HasSubstr("proxy.invalid on port 8181"));
    EXPECT_TRUE(fs::is_empty(from_compat));
}

TEST_F(SkarpelProgramTest, TheConfigOptionNamesAnotherFileRelativeToTheProgram) {
    write_config("install-dir=" + install_dir().string() + "\nplatform=WIN32\n", "other.conf");
    const ProcessResult result = run({"-c", "other.conf"});
    EXPECT_THAT(result.err, Not(HasSubstr("other.conf"))) << result.describe();
    // Accepted in any case, used as written.
    EXPECT_THAT(log(), HasSubstr("/WIN32-tmp-"));
}

TEST_F(SkarpelProgramTest, EveryOptionOfTheExampleConfigurationIsAccepted) {
    std::string config = read_file(SKARPEL_CONF_EXAMPLE);
    ASSERT_FALSE(config.empty());
    // The file is accepted as shipped, and with every option line switched on (but one of the two
    // exclusive engine switches).
    write_config(config);
    EXPECT_THAT(run({install_option()}).err, Not(HasSubstr("configuration file")));

    std::string enabled;
    size_t start = 0;
    while (start < config.size()) {
        size_t end = config.find('\n', start);
        if (end == std::string::npos) end = config.size();
        std::string line = config.substr(start, end - start);
        if (line.rfind("#", 0) == 0 && line.size() > 1 && std::islower(line[1]) && line != "#xvdf")
            line.erase(0, 1);
        if (line.rfind("install-dir", 0) == 0) line = "install-dir = " + install_dir().string();
        if (line.rfind("temp-dir", 0) == 0) line = "temp-dir = " + dir.path().string();
        enabled += line + "\n";
        start = end + 1;
    }
    write_config(enabled);
    const ProcessResult result = run({});
    EXPECT_THAT(result.out, Not(HasSubstr("--help"))) << result.describe() << enabled;
}

TEST_F(SkarpelProgramTest, PasswordsNeverReachTheLog) {
    write_config("password = file-secret\nproxy-userpass = file-proxy-secret\n");
    run({install_option(), "--platform=linux_glibc22", "--password=cmd-secret",
         "--proxy-password=cmd-proxy-secret", "--share-userpass=compat-secret",
         "--internet-srvs=http://alice:url-secret@127.0.0.1:9/,/srv/mirror"});
    // The log file takes no debug lines, so the masked command line itself is checked where it is
    // made; here nothing may carry a secret.
    const std::string text = log() + read_file(program_dir() / "skarpel_startup.log");
    EXPECT_THAT(text, HasSubstr("Staging directory: "));
    for (const char* secret :
         {"file-secret", "file-proxy-secret", "cmd-secret", "cmd-proxy-secret", "compat-secret",
          "url-secret"}) {
        EXPECT_THAT(text, Not(HasSubstr(secret))) << secret;
    }
}

TEST_F(SkarpelProgramTest, EveryRunMakesItsOwnPrivateStagingDirectory) {
    const fs::path users_folder = install_dir() / "linux_glibc22-tmp-abcdef";
    fs::create_directories(users_folder);
    dir.write("install/linux_glibc22-tmp-abcdef/keep.txt", "the user's");
    write_config(install_option().substr(2) + "\nplatform=linux_glibc22\n");

    run({});
    run({});

    const std::vector<std::string> staging = staging_directories();
    ASSERT_EQ(staging.size(), 3u);
    EXPECT_EQ(read_file(users_folder / "keep.txt"), "the user's");
    for (const std::string& name : staging) {
        if (name == "linux_glibc22-tmp-abcdef") continue;
        struct stat info {};
        ASSERT_EQ(stat((install_dir() / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << name;
    }
}

TEST_F(SkarpelProgramTest, TheTemporaryDirectoryIsMadeNextToTheProgram) {
    write_config(install_option().substr(2) + "\n");
    run({});
    bool found = false;
    for (const auto& entry : fs::directory_iterator(program_dir())) {
        if (entry.path().filename().string().rfind("skarpel_tmp_", 0) == 0) {
            found = fs::is_directory(entry.path() / "idx");
        }
    }
    EXPECT_TRUE(found);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_NE(entry.path().filename().string().rfind("skarpel_tmp_", 0), 0u);
    }
}

TEST_F(SkarpelProgramTest, WithoutTheMessageFileTheProgramEndsWith255) {
    fs::remove(program_dir() / "skarpel_msg.kxr");
    write_config(install_option().substr(2) + "\n");
    EXPECT_EQ(run({}).exit_status, 255);
}

}  // namespace
