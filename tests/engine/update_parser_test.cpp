/*
 * Tests the engine's option parser. A parser is built over a tool's option table, and with the
 * engine flag set it takes the engine's own options as well. It reads a command line and a config
 * file, answers lookups for a given source, and fills an UpdateData. The print functions send
 * usage text to a capture buffer and errors into g_errors, so tests can check what the parser
 * showed. SetUp starts the engine and a test must call make_parser before parsing; TearDown ends a
 * parser still present, then data and the engine.
 */
#include "engine/update_parser.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/print_capture.h"

namespace {

using skarpel::testing::capture_printf;
using skarpel::testing::printed;

// Global because the error callback is a plain function with no context; SetUp clears it.
std::string g_errors;

int capture_error(const char* text) {
    g_errors += text;
    return 0;
}

// Normal output goes through capture_printf, errors into g_errors.
const UpdateParserPrintFunctions kPrint{capture_printf, capture_error};

// The table is passed as both tables at 549. Only tool-switch has a short name, x, and the END row
// closes the table.
const CmdLineDescRow kToolTable[] = {
    {CMDLINE_KIND_SWITCH, "x", "tool-switch", "A switch of the tool", CMDLINE_TYPE_NONE, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "tool-text", "A text of the tool", CMDLINE_TYPE_STRING, 0, nullptr},
    {CMDLINE_KIND_OPTION, "", "tool-list", "A list of the tool", CMDLINE_TYPE_STRARRAY, 0, nullptr},
    {CMDLINE_KIND_END, "", "", "", CMDLINE_TYPE_NONE, 0, nullptr},
};

// Turns null into "<null>" so a null result can be compared as a std::string.
std::string text_of(const char* text) { return text != nullptr ? text : "<null>"; }

class UpdateParserTest : public skarpel::testing::TempDirTest {
protected:
    void SetUp() override {
        ASSERT_EQ(UpdateInit(), UPDATE_OK);
        printed().clear();
        g_errors.clear();
        // The canonical path of the test binary; it is used as argv[0] and is the expected
        // programName.
        program = std::filesystem::canonical("/proc/self/exe").string();
        UpdateDataInit(&data);
    }
    void TearDown() override {
        if (parser != nullptr) {
            EXPECT_EQ(UpdateParserUninit(&parser), UPDATE_OK);
        }
        UpdateDataUninit(&data);
        UpdateUninit();
    }

    // The parser gets the member's address, so the value lives as long as the fixture.
    void make_parser(uint8_t engine_options) {
        engine = engine_options;
        ASSERT_EQ(UpdateParserInit(&parser, kToolTable, kToolTable, &kPrint, &engine), UPDATE_OK);
    }

    // argv[0] is the program and the vector ends with a null pointer that argc does not count;
    // args is taken by value, so the caller's vector stays as it was.
    int command_line(std::vector<std::string> args) {
        args.insert(args.begin(), program);
        std::vector<const char*> argv;
        for (const auto& arg : args) argv.push_back(arg.c_str());
        argv.push_back(nullptr);
        return UpdateParserProcessCmdLine(parser, static_cast<int>(args.size()), argv.data());
    }

    // Each call overwrites update.conf.
    int config_file(const std::string& content) {
        return UpdateParserProcessConfigFile(parser, dir.write("update.conf", content).c_str());
    }

    UpdateParser* parser = nullptr;
    uint8_t engine = 0;
    UpdateData data{};
    std::string program;
};

TEST_F(UpdateParserTest, NeedsTheInitialisedEngine) {
    // Ending the engine first makes parser creation fail with UPDATE_ERR_NOT_INITIALIZED. Once the
    // engine is restarted, a null second table and ending a parser that was never created both
    // give UPDATE_ERR_INVALID_ARGUMENT.
    UpdateUninit();
    engine = 1;
    EXPECT_EQ(UpdateParserInit(&parser, kToolTable, kToolTable, &kPrint, &engine),
              UPDATE_ERR_NOT_INITIALIZED);
    ASSERT_EQ(UpdateInit(), UPDATE_OK);
    EXPECT_EQ(UpdateParserInit(&parser, kToolTable, nullptr, &kPrint, &engine),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(UpdateParserUninit(&parser), UPDATE_ERR_INVALID_ARGUMENT);
}

TEST_F(UpdateParserTest, HelpVersionAndErrors) {
    make_parser(1);
    // Any error on the line suppresses the usage text, even when --help is present.
    EXPECT_EQ(command_line({"--help", "--no-such-option"}), UPDATE_ERR_CMDLINE);
    EXPECT_FALSE(g_errors.empty());
    EXPECT_TRUE(printed().empty());  // no usage text when the line had an error

    g_errors.clear();
    EXPECT_EQ(command_line({"-h"}), UPDATE_USAGE_PRINTED);
    EXPECT_NE(printed().find("install-dir"), std::string::npos);
    EXPECT_EQ(printed().find("defaultsrv"), std::string::npos);  // compatibility spellings are hidden
    EXPECT_TRUE(g_errors.empty());

    EXPECT_EQ(command_line({"--version"}), UPDATE_VERSION_PRINTED);
    EXPECT_EQ(command_line({"--tool-switch"}), UPDATE_OK);

    // An unknown key in the config file fails it; a missing file fails too, and its error names
    // the path.
    EXPECT_EQ(config_file("tool-text = a\nno-such-key 1\n"), UPDATE_ERR_CONFIG_FILE);
    EXPECT_FALSE(g_errors.empty());
    g_errors.clear();
    EXPECT_EQ(UpdateParserProcessConfigFile(parser, dir.file("missing.conf").c_str()),
              UPDATE_ERR_CONFIG_FILE);
    EXPECT_NE(g_errors.find("missing.conf"), std::string::npos);
}

TEST_F(UpdateParserTest, WithoutEngineOptionsOnlyTheToolTableCounts) {
    make_parser(0);
    // With engine options off, engine options are rejected, and filling UpdateData fails without
    // touching data.
    EXPECT_EQ(command_line({"--install-dir=/x"}), UPDATE_ERR_CMDLINE);
    EXPECT_EQ(command_line({"-x"}), UPDATE_OK);
    EXPECT_EQ(UpdateParserFillUpdateData(parser, &data, UPDATE_PARSER_SOURCE_BOTH),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(data.flags, 0u);  // nothing changed
    EXPECT_EQ(data.programName, nullptr);
}

TEST_F(UpdateParserTest, SourcesAndLookups) {
    make_parser(0);
    // The config file gives the switch, a text and one list item; the command line gives another
    // text and two list items.
    ASSERT_EQ(config_file("tool-switch\ntool-text = from-file\ntool-list = f1\n"), UPDATE_OK);
    ASSERT_EQ(command_line({"--tool-text=from-line", "--tool-list=c1", "--tool-list=c2"}), UPDATE_OK);

    const struct {
        const char* name;
        int sources;
        int result;
    } switches[] = {
        {"tool-switch", UPDATE_PARSER_SOURCE_BOTH, UPDATE_OK},
        {"x", UPDATE_PARSER_SOURCE_CONFIG, UPDATE_OK},
        {"tool-switch", UPDATE_PARSER_SOURCE_CMDLINE, UPDATE_OPTION_NOT_FOUND},
        {"tool-text", UPDATE_PARSER_SOURCE_CMDLINE, UPDATE_OK},
        {"tool-switch", 0, UPDATE_OPTION_NOT_FOUND},
    };
    for (const auto& c : switches) {
        EXPECT_EQ(UpdateParserFindSwitch(parser, c.name, c.sources), c.result) << c.name << c.sources;
    }

    const struct {
        int sources;
        int result;
        const char* text;
        const char* list;
    } values[] = {
        {UPDATE_PARSER_SOURCE_BOTH, UPDATE_OK, "from-line", "f1\nc1\nc2\n"},
        {UPDATE_PARSER_SOURCE_CONFIG, UPDATE_OK, "from-file", "f1\n"},
        {UPDATE_PARSER_SOURCE_CMDLINE, UPDATE_OK, "from-line", "c1\nc2\n"},
        {0, UPDATE_OPTION_NOT_FOUND, "untouched", "<null>"},
    };
    for (const auto& c : values) {
        char* text = nullptr;
        // Filled beforehand so the results show whether the call replaced the value.
        UpdateUtilsTcharCopy(&text, "untouched");
        EXPECT_EQ(UpdateParserFillOptStr(parser, "tool-text", &text, c.sources), c.result);
        EXPECT_EQ(text_of(text), c.text);
        char* list = nullptr;
        UpdateUtilsTcharCopy(&list, "replaced");
        EXPECT_EQ(UpdateParserFillOptStrArray(parser, "tool-list", &list, c.sources), c.result);
        EXPECT_EQ(text_of(list), c.list);
        UpdateUtilsTcharFree(&text);
        UpdateUtilsTcharFree(&list);
    }
}

TEST_F(UpdateParserTest, FillsSettingsFromBothSources) {
    make_parser(1);
    ASSERT_EQ(config_file("proxy-port = 3128\n"
                          "system-proxy\n"
                          "install-path = /from/compat\n"
                          "add-var-pair = \"LANG=de\"\n"
                          "internet-srvs = http://file.example/\n"),
              UPDATE_OK);
    // The backslashes of install-dir become slashes, and its trailing separator goes. install-dir
    // outranks install-path from both sources. --password fills sharePassword.
    ASSERT_EQ(command_line({"--proxy-port=8888", "--install-dir=C:\\opt\\product\\",
                            "--install-path=/ignored", "--temp-dir=/tmp/upd//",
                            "--local-master-file=a\\master.idx", "--add-var-pair=ARCH=x64",
                            "--module-install-path=VDF=/opt/vdf", "--password=secret",
                            "--internet-protocol=IPv6", "--update-auth-type=NTLM",
                            "--no-deltaupdate", "--retries=3"}),
              UPDATE_OK);
    ASSERT_EQ(UpdateParserFillUpdateData(parser, &data, UPDATE_PARSER_SOURCE_BOTH), UPDATE_OK);

    EXPECT_EQ(data.proxyPort, 8888);  // the command line wins
    EXPECT_TRUE(data.useSystemProxy);  // a switch in the file takes effect
    EXPECT_EQ(text_of(data.installDir), "C:/opt/product");
    // Only one of the two trailing slashes is removed: "/tmp/upd//" becomes "/tmp/upd/".
    EXPECT_EQ(text_of(data.tempDir), "/tmp/upd/");  // one trailing separator is removed
    EXPECT_EQ(text_of(data.localMasterFile), "a/master.idx");
    EXPECT_EQ(text_of(data.internetServers), "http://file.example/");
    EXPECT_EQ(text_of(data.sharePassword), "secret");
    EXPECT_EQ(data.internetProtocol, 2);
    EXPECT_EQ(data.authType, 4);
    EXPECT_FALSE(data.deltaUpdate);
    EXPECT_EQ(data.retries, 3);
    ASSERT_NE(data.variables, nullptr);
    // Config pairs come before command-line pairs, and the array ends with a null name.
    EXPECT_EQ(text_of(data.variables[0].name), "LANG");
    EXPECT_EQ(text_of(data.variables[0].value), "de");
    EXPECT_EQ(text_of(data.variables[1].name), "ARCH");
    EXPECT_EQ(data.variables[2].name, nullptr);
    ASSERT_NE(data.moduleInstallPaths, nullptr);
    EXPECT_EQ(text_of(data.moduleInstallPaths[0].name), "VDF");
    EXPECT_EQ(text_of(data.moduleInstallPaths[0].value), "/opt/vdf");
    EXPECT_EQ(text_of(data.programName), program);
    // The recorded command line quotes each argument and puts a space before it.
    EXPECT_NE(text_of(data.commandLine).find(" \"--retries=3\""), std::string::npos);
    EXPECT_NE(data.flags & UPDATE_DATA_OWNS_STRINGS, 0u);
}

TEST_F(UpdateParserTest, CompatibilitySpellings) {
    struct Case {
        std::string argument;
        std::string field;
        std::string expected;
    };
    const Case cases[] = {
        {"--masteridx=m.idx", "masterFile", "m.idx"},
        {"--defaultsrv=http://d/", "internetServers", "http://d/"},
        {"--productfile=p.info.gz", "productFile", "p.info.gz"},
        {"--url=http://u/", "intranetServers", "http://u/"},
        {"--priorityservers=http://p/", "intranetServers", "http://p/"},
        {"--productinfofile=pi", "productInfoFile", "pi"},
        {"--productroot=root", "productRoot", "root"},
        {"--useragent=agent", "userAgent", "agent"},
        {"--proxy-server=proxy", "proxyHost", "proxy"},
        {"--proxy-userpass=pp", "proxyPassword", "pp"},
        {"--share-username=user", "shareUsername", "user"},
        {"--share-userpass=pw", "sharePassword", "pw"},
        {"--timeout=7", "retryTimeout", "7"},
        {"--ignoremasteridx", "skipMasterFile", "1"},
        {"--productfileignoreserverlist", "ignoreServersList", "1"},
        {"--usesystemproxysettings", "useSystemProxy", "1"},
        {"--skipselfupdate", "skipSelfupdate", "1"},
        {"--intranet", "intranet", "1"},
        {"--no-dns-resolve", "dnsResolve", "0"},
        {"--signature-info-check", "signatureInfoCheck", "1"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh parser and fresh data, and the parser is ended at the end of the
        // case.
        make_parser(1);
        UpdateDataInit(&data);
        // Set false first so that 1 shows the option set it.
        data.skipSelfupdate = false;
        ASSERT_EQ(command_line({c.argument}), UPDATE_OK) << c.argument;
        ASSERT_EQ(UpdateParserFillUpdateData(parser, &data, UPDATE_PARSER_SOURCE_CMDLINE), UPDATE_OK);
        // The field is picked by name; an unknown name yields "<unknown field>", which never
        // matches.
        const std::string actual =
            c.field == "masterFile"          ? text_of(data.masterFile)
            : c.field == "internetServers"   ? text_of(data.internetServers)
            : c.field == "productFile"       ? text_of(data.productFile)
            : c.field == "intranetServers"   ? text_of(data.intranetServers)
            : c.field == "productInfoFile"   ? text_of(data.productInfoFile)
            : c.field == "productRoot"       ? text_of(data.productRoot)
            : c.field == "userAgent"         ? text_of(data.userAgent)
            : c.field == "proxyHost"         ? text_of(data.proxyHost)
            : c.field == "proxyPassword"     ? text_of(data.proxyPassword)
            : c.field == "shareUsername"     ? text_of(data.shareUsername)
            : c.field == "sharePassword"     ? text_of(data.sharePassword)
            : c.field == "retryTimeout"      ? std::to_string(data.retryTimeout)
            : c.field == "skipMasterFile"    ? std::to_string(data.skipMasterFile)
            : c.field == "ignoreServersList" ? std::to_string(data.ignoreServersList)
            : c.field == "useSystemProxy"    ? std::to_string(data.useSystemProxy)
            : c.field == "skipSelfupdate"    ? std::to_string(data.skipSelfupdate)
            : c.field == "intranet"          ? std::to_string(data.intranet)
            : c.field == "dnsResolve"        ? std::to_string(data.dnsResolve)
            : c.field == "signatureInfoCheck" ? std::to_string(data.signatureInfoCheck)
                                              : "<unknown field>";
        EXPECT_EQ(actual, c.expected) << c.argument;
        UpdateDataUninit(&data);
        ASSERT_EQ(UpdateParserUninit(&parser), UPDATE_OK);
    }
}

TEST_F(UpdateParserTest, MainSpellingWinsOverCompatibility) {
    make_parser(1);
    // The compatibility spellings come first on the line, and the main spellings still decide.
    ASSERT_EQ(command_line({"--install-path=/compat", "--install-dir=/main", "--url=http://u/",
                            "--intranet-srvs=http://main/"}),
              UPDATE_OK);
    ASSERT_EQ(UpdateParserFillUpdateData(parser, &data, UPDATE_PARSER_SOURCE_CMDLINE), UPDATE_OK);
    EXPECT_EQ(text_of(data.installDir), "/main");
    EXPECT_EQ(text_of(data.intranetServers), "http://main/");
}

TEST_F(UpdateParserTest, UnknownEnumerationsKeepTheFieldAndApplyTheRest) {
    const struct {
        std::vector<std::string> args;
        int result;
        int protocol;
        int auth;
    } cases[] = {
        {{"--internet-protocol=ipv5", "--retries=2"}, UPDATE_ERR_INTERNET_PROTOCOL, 0, 8},
        {{"--update-auth-type=kerberos", "--retries=2"}, UPDATE_ERR_AUTH_TYPE, 0, 8},
        {{"--internet-protocol=Auto", "--update-auth-type=Digest", "--retries=2"}, UPDATE_OK, 0, 2},
        {{"--internet-protocol=ipv4", "--update-auth-type=basic", "--retries=2"}, UPDATE_OK, 1, 1},
    };
    for (const auto& c : cases) {
        make_parser(1);
        UpdateDataInit(&data);
        ASSERT_EQ(command_line(c.args), UPDATE_OK);
        EXPECT_EQ(UpdateParserFillUpdateData(parser, &data, UPDATE_PARSER_SOURCE_CMDLINE), c.result);
        EXPECT_EQ(data.internetProtocol, c.protocol);
        EXPECT_EQ(data.authType, c.auth);
        EXPECT_EQ(data.retries, 2);  // applied all the same
        UpdateDataUninit(&data);
        ASSERT_EQ(UpdateParserUninit(&parser), UPDATE_OK);
    }
}

TEST_F(UpdateParserTest, MirrorWithForceOrNoVersionCheck) {
    const struct {
        std::vector<std::string> args;
        bool installMode;
        bool versionCheck;
        bool forceUpdate;
    } cases[] = {
        {{"--mirror"}, false, true, false},
        {{"-m", "--force-update"}, false, false, true},
        {{"-m", "--no-version-check"}, false, false, true},
        {{"--no-version-check"}, true, false, false},
        {{"--force-update"}, true, true, true},
    };
    for (const auto& c : cases) {
        make_parser(1);
        UpdateDataInit(&data);
        ASSERT_EQ(command_line(c.args), UPDATE_OK);
        ASSERT_EQ(UpdateParserFillUpdateData(parser, &data, UPDATE_PARSER_SOURCE_CMDLINE), UPDATE_OK);
        EXPECT_EQ(data.installMode, c.installMode);
        EXPECT_EQ(data.versionCheck, c.versionCheck);
        EXPECT_EQ(data.forceUpdate, c.forceUpdate);
        UpdateDataUninit(&data);
        ASSERT_EQ(UpdateParserUninit(&parser), UPDATE_OK);
    }
}

TEST_F(UpdateParserTest, MalformedVariablePairStopsTheFill) {
    make_parser(1);
    // NOVALUE has no '=', so the fill stops with UPDATE_ERR_INVALID_ARGUMENT, and even the valid
    // module-install-path after it is not applied.
    ASSERT_EQ(command_line({"--add-var-pair=NOVALUE", "--module-install-path=VDF=/v"}), UPDATE_OK);
    EXPECT_EQ(UpdateParserFillUpdateData(parser, &data, UPDATE_PARSER_SOURCE_CMDLINE),
              UPDATE_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(data.variables, nullptr);
    EXPECT_EQ(data.moduleInstallPaths, nullptr);
}

}  // namespace
