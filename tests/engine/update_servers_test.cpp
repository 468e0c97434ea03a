// Server selection: list splitting, orders, name resolution, peak servers, the server callback.
//
// Names under ".test" come from a hosts file that each test writes (read by a small resolver
// below); the system resolver is exercised with "localhost", numeric addresses and names under
// ".invalid", none of which leaves the machine.
#include "engine/update_servers.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/update.h"
#include "support/temp_dir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---------------------------------------------------------------------------------------------
// A resolver over a hosts file: "address name..." lines.

std::string g_hosts_file;
int g_resolver_calls = 0;

int resolve_from_hosts_file(const KX_string& host, int family, std::vector<KX_string>* addresses,
                            KX_string* reason) {
    ++g_resolver_calls;
    std::ifstream in(g_hosts_file);
    std::string line;
    const size_t before = addresses->size();
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string address;
        std::string name;
        words >> address;
        unsigned char raw[16];
        if (inet_pton(family, address.c_str(), raw) != 1) continue;
        while (words >> name) {
            if (name == host.view()) addresses->push_back(KX_string::from(address));
        }
    }
    if (addresses->size() > before) return 0;
    *reason = KX_string::from("name not in the hosts file");
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The log callback's and the server callback's records.

struct LoggedLine {
    int level;
    int code;
    int message;
    std::vector<std::string> args;
};
std::vector<LoggedLine> g_logged;

int record_log(int level, int code, int message_id, void*, const char* const* args) {
    LoggedLine line{level, code, message_id, {}};
    for (; args != nullptr && *args != nullptr; ++args) line.args.emplace_back(*args);
    g_logged.push_back(line);
    return 0;
}

std::vector<std::string> g_offered;
int g_skip_from = 1 << 30;  // offers from this index on are skipped
int g_cancel_at = -1;       // the offer with this index cancels

int record_offer(const char* server_base, uint8_t* skip) {
    const int index = static_cast<int>(g_offered.size());
    g_offered.emplace_back(server_base);
    if (index == g_cancel_at) return -1;
    if (index >= g_skip_from) *skip = 1;
    return 0;
}

class ServerSelectionTest : public skarpel::testing::TempDirTest {
  protected:
    void SetUp() override {
        UpdateDataInit(&data);
        g_hosts_file = dir.write("hosts",
                                 "192.0.2.1 farm.test\n"
                                 "192.0.2.2 farm.test\n"
                                 "192.0.2.3 farm.test\n"
                                 "192.0.2.20 b.test mirror\n"
                                 "192.0.2.30 c.test\n"
                                 "192.0.2.9 peak1.test\n"
                                 "2001:db8::1 dual.test\n"
                                 "2001:db8::2 dual.test\n"
                                 "192.0.2.5 dual.test\n"
                                 "2001:db8::7 six.test\n");
        g_resolver_calls = 0;
        g_logged.clear();
        g_offered.clear();
        g_skip_from = 1 << 30;
        g_cancel_at = -1;
    }

    // Binds the selection to `data` with the hosts-file resolver (or the system's).
    void Start(int internet_protocol = UPDATE_PROTOCOL_IPV4, bool system_resolver = false,
               UpdateServerCallback callback = nullptr) {
        selection.Init(&data, UpdateLogSink(record_log, nullptr), callback, internet_protocol,
                       system_resolver ? UpdateServerResolveSystem : resolve_from_hosts_file);
    }

    // Chooses until selection fails; returns the chosen servers' field `field` and the failure.
    std::vector<std::string> ChooseAll(const std::string& list, int order,
                                       KX_string UpdateServerChoice::*field,
                                       const std::string& peak = "", int* failure = nullptr) {
        KX_string servers = KX_string::from(list);
        KX_string peak_servers = KX_string::from(peak);
        std::vector<std::string> chosen;
        int result = UPDATE_OK;
        while ((result = selection.ChooseNextServer(&servers, &peak_servers, order)) == UPDATE_OK &&
               chosen.size() < 50) {
            chosen.push_back(std::string((selection.Current().*field).view()));
        }
        if (failure != nullptr) *failure = result;
        return chosen;
    }

    bool Logged(int code, int message) const {
        for (const LoggedLine& line : g_logged) {
            if (line.code == code && line.message == message && line.level == UPDATE_LOG_ERROR) {
                return true;
            }
        }
        return false;
    }

    UpdateData data{};
    UpdateServerSelection selection;
};

constexpr auto kBase = &UpdateServerChoice::serverBase;
constexpr auto kAddress = &UpdateServerChoice::connectAddress;
constexpr auto kAddressBase = &UpdateServerChoice::addressBase;

// ---------------------------------------------------------------------------------------------
// Lists and orders.

TEST_F(ServerSelectionTest, ListsAreSplitAndTakenInOrder) {
    struct Case {
        const char* list;
        int order;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {" srvA ,\tsrvB\t, srvC ", UPDATE_SERVER_ORDER_FIRST, {"srvA", "srvB", "srvC"}},
        {" srvA ,\tsrvB\t, srvC ", UPDATE_SERVER_ORDER_LAST, {"srvC", "srvB", "srvA"}},
        {"srvA,,srvB", UPDATE_SERVER_ORDER_FIRST, {"srvA", "srvB"}},
        {"srvA, \t ,srvB,", UPDATE_SERVER_ORDER_FIRST, {"srvA", "srvB"}},
        {",,", UPDATE_SERVER_ORDER_FIRST, {}},
        {"", UPDATE_SERVER_ORDER_FIRST, {}},
        {"srvA,srvB", 7, {}},  // an unknown order takes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " order " + std::to_string(c.order));
        selection = UpdateServerSelection();
        g_logged.clear();
        Start();
        int failure = 0;
        EXPECT_EQ(ChooseAll(c.list, c.order, kBase, "", &failure), c.expected);
        EXPECT_EQ(failure, UPDATE_ERR_NO_SERVER);
        EXPECT_TRUE(Logged(UPDATE_ERR_NO_SERVER, 42));
    }
}

TEST_F(ServerSelectionTest, RandomOrderTakesEveryNameOnceAndVariesBetweenRounds) {
    Start();
    const std::vector<std::string> names = {"/n0", "/n1", "/n2", "/n3", "/n4", "/n5"};
    const std::string list = "/n0,/n1,/n2,/n3,/n4,/n5";
    std::set<std::string> first_picks;
    for (int round = 0; round < 30; ++round) {
        selection.Clear();
        std::vector<std::string> chosen = ChooseAll(list, UPDATE_SERVER_ORDER_RANDOM, kBase);
        ASSERT_EQ(chosen.size(), names.size());
        first_picks.insert(chosen.front());
        std::sort(chosen.begin(), chosen.end());
        EXPECT_EQ(chosen, names);
    }
    // Rounds run within the same second; one generator keeps them from repeating one pattern.
    EXPECT_GT(first_picks.size(), 1u);
}

TEST_F(ServerSelectionTest, LocalDirectoriesAreNeverResolved) {
    Start();
    int failure = 0;
    EXPECT_THAT(ChooseAll("/mnt/updates/", UPDATE_SERVER_ORDER_FIRST, kBase, "", &failure),
                ElementsAre("/mnt/updates/"));
    EXPECT_EQ(failure, UPDATE_ERR_NO_SERVER);
    EXPECT_EQ(g_resolver_calls, 0);
}

TEST_F(ServerSelectionTest, WithoutResolutionNamesAreHandedOutAsWritten) {
    data.dnsResolve = false;
    Start();
    KX_string servers = KX_string::from("http://host/,HTTP://Farm.test:8080/base");
    KX_string peak;
    ASSERT_EQ(selection.ChooseNextServer(&servers, &peak, UPDATE_SERVER_ORDER_FIRST), UPDATE_OK);
    EXPECT_EQ(selection.Current().serverBase, "http://host/");
    EXPECT_EQ(selection.Current().hostText, "host");
    EXPECT_EQ(selection.Current().connectAddress, "");
    ASSERT_EQ(selection.ChooseNextServer(&servers, &peak, UPDATE_SERVER_ORDER_FIRST), UPDATE_OK);
    EXPECT_EQ(selection.Current().serverBase, "http://Farm.test:8080/base");  // scheme lowered
    EXPECT_EQ(selection.Current().hostText, "Farm.test:8080");
    EXPECT_EQ(g_resolver_calls, 0);
}

// ---------------------------------------------------------------------------------------------
// Resolved names.

TEST_F(ServerSelectionTest, ANameWithSeveralAddressesReplacesTheOtherNames) {
    Start();
    const std::string list = "http://farm.test/u, http://b.test/, http://c.test/";
    EXPECT_THAT(ChooseAll(list, UPDATE_SERVER_ORDER_FIRST, kAddress),
                ElementsAre("192.0.2.1", "192.0.2.2", "192.0.2.3"));
    selection.Clear();
    EXPECT_THAT(ChooseAll(list, UPDATE_SERVER_ORDER_FIRST, kAddressBase),
                ElementsAre("http://192.0.2.1/u", "http://192.0.2.2/u", "http://192.0.2.3/u"));
    EXPECT_EQ(selection.Current().serverBase, "http://farm.test/u");
    EXPECT_EQ(selection.Current().hostText, "farm.test");
}

TEST_F(ServerSelectionTest, ANameWithOneAddressKeepsTheOtherNames) {
    Start();
    EXPECT_THAT(ChooseAll("http://b.test/, http://c.test/", UPDATE_SERVER_ORDER_FIRST, kAddress),
                ElementsAre("192.0.2.20", "192.0.2.30"));
}

TEST_F(ServerSelectionTest, IPv6AddressesComeFirstWhenTheSessionUsesIPv6) {
    Start(UPDATE_PROTOCOL_IPV6);
    EXPECT_THAT(ChooseAll("http://dual.test:8080/base", UPDATE_SERVER_ORDER_FIRST, kAddressBase),
                ElementsAre("http://[2001:db8::1]:8080/base", "http://[2001:db8::2]:8080/base",
                            "http://192.0.2.5:8080/base"));
    EXPECT_EQ(selection.Current().hostText, "dual.test:8080");
    EXPECT_EQ(selection.Current().serverBase, "http://dual.test:8080/base");

    selection = UpdateServerSelection();
    Start(UPDATE_PROTOCOL_IPV4);
    EXPECT_THAT(ChooseAll("http://dual.test:8080/base", UPDATE_SERVER_ORDER_FIRST, kAddress),
                ElementsAre("192.0.2.5"));
}

TEST_F(ServerSelectionTest, ANameWithOnlyIPv6AddressesIsNoFailure) {
    Start(UPDATE_PROTOCOL_IPV6);
    EXPECT_THAT(ChooseAll("http://six.test/", UPDATE_SERVER_ORDER_FIRST, kAddress),
                ElementsAre("2001:db8::7"));
    EXPECT_FALSE(Logged(UPDATE_ERR_RESOLVE_SERVER, 72));
}

TEST_F(ServerSelectionTest, AnUnresolvableNameIsLoggedAndSkipped) {
    Start();
    EXPECT_THAT(
        ChooseAll("http://nowhere.test/,http://c.test/", UPDATE_SERVER_ORDER_FIRST, kAddress),
        ElementsAre("192.0.2.30"));
    ASSERT_TRUE(Logged(UPDATE_ERR_RESOLVE_SERVER, 72));
    EXPECT_EQ(g_logged.front().args.at(0), "nowhere.test");
}

TEST_F(ServerSelectionTest, ThroughAProxyAnUnresolvableNameIsUsedByName) {
    data.useSystemProxy = true;
    Start();
    EXPECT_THAT(ChooseAll("http://nowhere.test/", UPDATE_SERVER_ORDER_FIRST, kBase),
                ElementsAre("http://nowhere.test/"));
    EXPECT_EQ(selection.Current().connectAddress, "");
    EXPECT_FALSE(Logged(UPDATE_ERR_RESOLVE_SERVER, 72));
}

TEST_F(ServerSelectionTest, CredentialsStayOutOfTheHostAndTheLog) {
    Start();
    KX_string servers =
        KX_string::from("http://user:secret@mirror:81/mirror/,http://u:pw@nowhere.test/");
    KX_string peak;
    ASSERT_EQ(selection.ChooseNextServer(&servers, &peak, UPDATE_SERVER_ORDER_FIRST), UPDATE_OK);
    EXPECT_EQ(selection.Current().hostText, "mirror:81");
    EXPECT_EQ(selection.Current().addressBase, "http://user:secret@192.0.2.20:81/mirror/");
    EXPECT_EQ(selection.ChooseNextServer(&servers, &peak, UPDATE_SERVER_ORDER_FIRST),
              UPDATE_ERR_NO_SERVER);
    for (const LoggedLine& line : g_logged) {
        for (const std::string& arg : line.args) EXPECT_EQ(arg.find("pw"), std::string::npos);
    }
}

// ---------------------------------------------------------------------------------------------
// Peak-handling servers.

TEST_F(ServerSelectionTest, PeakServersFollowOnceTheLimitIsReached) {
    data.ipv4PeakServerLimit = 2;
    Start();
    KX_string servers = KX_string::from("http://farm.test/");
    KX_string peak = KX_string::from("http://peak1.test/");
    std::vector<std::string> chosen;
    std::vector<bool> peak_mode;
    while (selection.ChooseNextServer(&servers, &peak, UPDATE_SERVER_ORDER_FIRST) == UPDATE_OK) {
        chosen.push_back(selection.Current().connectAddress.str());
        peak_mode.push_back(selection.PeakMode());
    }
    EXPECT_THAT(chosen, ElementsAre("192.0.2.1", "192.0.2.2", "192.0.2.9"));
    EXPECT_THAT(peak_mode, ElementsAre(false, false, true));
}

TEST_F(ServerSelectionTest, PeakServersFollowWhenTheListIsUsedUp) {
    Start();
    EXPECT_THAT(ChooseAll("/a, /b", UPDATE_SERVER_ORDER_FIRST, kBase, "/p1,/p2"),
                ElementsAre("/a", "/b", "/p1", "/p2"));
}

TEST_F(ServerSelectionTest, TheIPv6LimitSwitchesIPv6Off) {
    data.ipv6PeakServerLimit = 1;
    Start(UPDATE_PROTOCOL_IPV6);
    EXPECT_THAT(
        ChooseAll("http://dual.test/", UPDATE_SERVER_ORDER_FIRST, kAddress, "http://dual.test/"),
        ElementsAre("2001:db8::1", "192.0.2.5", "192.0.2.5"));
}

// ---------------------------------------------------------------------------------------------
// The server callback, and continuing after Clear.

TEST_F(ServerSelectionTest, TheServerCallbackSeesEachAddressAndMaySkipOrCancel) {
    g_skip_from = 0;
    Start(UPDATE_PROTOCOL_IPV4, false, record_offer);
    int failure = 0;
    EXPECT_THAT(ChooseAll("http://farm.test/", UPDATE_SERVER_ORDER_FIRST, kBase, "/p", &failure),
                IsEmpty());
    EXPECT_EQ(failure, UPDATE_ERR_NO_SERVER);
    EXPECT_THAT(g_offered,
                ElementsAre("http://192.0.2.1/", "http://192.0.2.2/", "http://192.0.2.3/", "/p"));

    g_offered.clear();
    g_skip_from = 1 << 30;
    g_cancel_at = 1;
    selection.Clear();
    KX_string servers = KX_string::from("/a,/b,/c");
    KX_string peak;
    EXPECT_EQ(selection.ChooseNextServer(&servers, &peak, UPDATE_SERVER_ORDER_FIRST), UPDATE_OK);
    EXPECT_EQ(selection.ChooseNextServer(&servers, &peak, UPDATE_SERVER_ORDER_FIRST),
              UPDATE_ERR_CANCELLED);
    EXPECT_TRUE(Logged(UPDATE_ERR_CANCELLED, 31));
    EXPECT_EQ(selection.Current().serverBase, "/a");  // a cancelled choice changes nothing
}

TEST_F(ServerSelectionTest, AConsumedListGoesOnWithTheNamesLeftUntilCleared) {
    Start();
    KX_string servers = KX_string::from("/a,/b");
    KX_string peak;
    ASSERT_EQ(selection.ChooseNextServer(&servers, &peak, UPDATE_SERVER_ORDER_FIRST), UPDATE_OK);
    EXPECT_TRUE(servers.empty());
    selection.ForgetServer();
    EXPECT_FALSE(selection.HasServer());
    KX_string none;
    ASSERT_EQ(selection.ChooseNextServer(&none, &peak, UPDATE_SERVER_ORDER_FIRST), UPDATE_OK);
    EXPECT_EQ(selection.Current().serverBase, "/b");
    selection.Clear();
    EXPECT_TRUE(selection.HasServer());  // the current server survives Clear
    EXPECT_EQ(selection.ChooseNextServer(&none, &peak, UPDATE_SERVER_ORDER_FIRST),
              UPDATE_ERR_NO_SERVER);
    EXPECT_EQ(selection.ChooseNextServer(nullptr, nullptr, UPDATE_SERVER_ORDER_FIRST),
              UPDATE_ERR_NO_SERVER);

    UpdateServerSelection unbound;
    EXPECT_EQ(unbound.ChooseNextServer(&servers, &peak, UPDATE_SERVER_ORDER_FIRST),
              UPDATE_ERR_INVALID_ARGUMENT);
}

// ---------------------------------------------------------------------------------------------
// The system resolver, with names that never leave the machine.

TEST_F(ServerSelectionTest, TheSystemResolverServesLocalhostNumbersAndBadNames) {
    Start(UPDATE_PROTOCOL_IPV4, true);
    std::vector<std::string> chosen =
        ChooseAll("http://localhost:8080/u", UPDATE_SERVER_ORDER_FIRST, kAddress);
    EXPECT_THAT(chosen, ::testing::Contains("127.0.0.1"));
    EXPECT_EQ(selection.Current().hostText, "localhost:8080");
    EXPECT_EQ(selection.Current().serverBase, "http://localhost:8080/u");

    selection.Clear();
    g_logged.clear();
    EXPECT_THAT(ChooseAll("http://nosuch.invalid/, http://bad name!/, ftp://127.0.0.1:2121/d",
                          UPDATE_SERVER_ORDER_FIRST, kAddressBase),
                ElementsAre("ftp://127.0.0.1:2121/d"));
    EXPECT_EQ(selection.Current().connectAddress, "127.0.0.1");
    int unresolved = 0;
    for (const LoggedLine& line : g_logged) {
        if (line.code == UPDATE_ERR_RESOLVE_SERVER && line.message == 72) {
            ++unresolved;
            EXPECT_EQ(line.args.size(), 2u);
        }
    }
    EXPECT_EQ(unresolved, 2);

    selection = UpdateServerSelection();
    Start(UPDATE_PROTOCOL_IPV6, true);
    EXPECT_THAT(ChooseAll("https://[::1]:8443/base", UPDATE_SERVER_ORDER_FIRST, kAddressBase),
                ElementsAre("https://[::1]:8443/base"));
    EXPECT_EQ(selection.Current().connectAddress, "::1");
    EXPECT_EQ(selection.Current().hostText, "[::1]:8443");
}

// ---------------------------------------------------------------------------------------------
// Texts of names.

TEST(ServerNames, HostTextAndAddressSubstitutionTouchOnlyTheHost) {
    struct Case {
        const char* name;
        const char* host;
        const char* host_text;
        const char* address;
        bool ipv6;
        const char* base;
    };
    const Case cases[] = {
        {"http://host:8080/base", "host", "host:8080", "2001:db8::1", true,
         "http://[2001:db8::1]:8080/base"},
        {"http://host:8080/base", "host", "host:8080", "192.0.2.7", false,
         "http://192.0.2.7:8080/base"},
        {"http://mirror/mirror/base", "mirror", "mirror", "192.0.2.7", false,
         "http://192.0.2.7/mirror/base"},
        {"ftp://u:p@mirror:21/u:p@mirror", "mirror", "mirror:21", "192.0.2.7", false,
         "ftp://u:p@192.0.2.7:21/u:p@mirror"},
        {"https://[2001:db8::5]/x", "2001:db8::5", "[2001:db8::5]", "2001:db8::5", true,
         "https://[2001:db8::5]/x"},
        {"http://[fe80::1%25eth0]:81/", "fe80::1", "[fe80::1]:81", "fe80::1", true,
         "http://[fe80::1]:81/"},
        {"http://host", "host", "host", "192.0.2.7", false, "http://192.0.2.7"},
        {"http://host:0/", "host", "host", "192.0.2.7", false, "http://192.0.2.7:0/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KX_string name = KX_string::from(c.name);
        const UpdateServerNameParts parts = UpdateServerParseName(name);
        EXPECT_TRUE(parts.network);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.hostText, c.host_text);
        EXPECT_EQ(UpdateServerBaseForAddress(name, parts, KX_string::from(c.address), c.ipv6),
                  c.base);
    }
    const UpdateServerNameParts local = UpdateServerParseName(KX_string::from("/mnt/updates/"));
    EXPECT_FALSE(local.network);
    EXPECT_TRUE(local.hostText.empty());
}

}  // namespace
