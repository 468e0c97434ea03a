/*
 * Builds raw route-netlink dumps in memory and feeds them to the parsing helpers. A link dump
 * yields the ethernet interface indexes, and those indexes then decide whether an address dump
 * holds a usable IPv6 address; received blocks are also classified. The probe and the family
 * choice then run on the real machine, in a child with no descriptors left, and with injected
 * probes that count their calls. The chosen family is 2 when the probe reports a usable address,
 * and 1 when it does not or a proxy is set.
 */
#include "common/address_family_probe.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "common/update_codes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Address = std::array<uint8_t, 16>;

// Interface indexes for the fake links; only kEthernetIndex is given type ARPHRD_ETHER.
constexpr int kLoopbackIndex = 1;
constexpr int kEthernetIndex = 2;
constexpr int kTunnelIndex = 3;

constexpr Address kGlobal{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
constexpr Address kLinkLocal{0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
// The second byte 0xbf keeps this inside fe80::/10, whose first ten bits limit the second byte to
// 0x80 through 0xbf; kSiteLocal's 0xc0 is the first value outside that range.
constexpr Address kLinkLocalUpper{0xfe, 0xbf, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
constexpr Address kSiteLocal{0xfe, 0xc0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
constexpr Address kLoopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

// Copies an object's bytes as they lie in memory, with no padding. nlmsghdr, ifinfomsg, ifaddrmsg,
// rtattr and the 16-byte address all have sizes that are multiples of 4, so plain concatenation
// keeps netlink's 4-byte alignment.
template <typename T>
void append(Bytes& out, const T& value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// Only length and type are set; flags, sequence and port id stay zero.
void header(Bytes& out, uint32_t length, uint16_t type) {
    nlmsghdr h{};
    h.nlmsg_len = length;
    h.nlmsg_type = type;
    append(out, h);
}

void link_message(Bytes& out, int index, unsigned short type) {
    header(out, sizeof(nlmsghdr) + sizeof(ifinfomsg), RTM_NEWLINK);
    ifinfomsg link{};
    link.ifi_index = index;
    link.ifi_type = type;
    append(out, link);
}

// The header length always counts a full 20-byte attribute, whatever attribute_length says, so
// rta_len can be made inconsistent on its own: 200 runs past the message, and 8 is shorter than
// the 4-byte rtattr plus 16 address bytes.
void address_message(Bytes& out, uint8_t family, int index, const Address& address,
                     uint16_t attribute_length = sizeof(rtattr) + 16) {
    header(out, sizeof(nlmsghdr) + sizeof(ifaddrmsg) + sizeof(rtattr) + 16, RTM_NEWADDR);
    ifaddrmsg record{};
    record.ifa_family = family;
    record.ifa_index = static_cast<uint32_t>(index);
    append(out, record);
    rtattr attribute{};
    attribute.rta_len = attribute_length;
    attribute.rta_type = IFA_ADDRESS;
    append(out, attribute);
    append(out, address);
}

// An NLMSG_DONE message with a zero int payload, 20 bytes in all.
void done_message(Bytes& out) {
    header(out, sizeof(nlmsghdr) + sizeof(int), NLMSG_DONE);
    append(out, 0);
}

std::vector<int> links_of_a_typical_machine() {
    Bytes links;
    link_message(links, kLoopbackIndex, ARPHRD_LOOPBACK);
    link_message(links, kEthernetIndex, ARPHRD_ETHER);
    link_message(links, kTunnelIndex, ARPHRD_TUNNEL6);
    done_message(links);
    std::vector<int> ethernet;
    // The dump lists loopback, ethernet and tunnel links, in that order.
    updcom_netlink::note_ethernet_links(links.data(), links.size(), ethernet);
    return ethernet;
}

TEST(AddressFamilyProbe, OnlyEthernetLinksCount) {
    EXPECT_EQ(links_of_a_typical_machine(), std::vector<int>{kEthernetIndex});
}

// Every buffer starts with a link-local address on the ethernet link, which is not usable, so each
// result depends on the second record and shows that the parser moves past the first.
TEST(AddressFamilyProbe, UsableAddressesAreGlobalIpv6OnEthernet) {
    struct Case {
        const char* what;
        uint8_t family;
        int index;
        Address address;
        uint16_t attribute_length;
        bool usable;
    };
    // The attribute header plus a 16-byte address: 4 + 16 = 20.
    const uint16_t whole = sizeof(rtattr) + 16;
    const Case cases[] = {
        {"global on ethernet", AF_INET6, kEthernetIndex, kGlobal, whole, true},
        {"site-local is not link-local", AF_INET6, kEthernetIndex, kSiteLocal, whole, true},
        {"link-local", AF_INET6, kEthernetIndex, kLinkLocal, whole, false},
        {"link-local, top of fe80::/10", AF_INET6, kEthernetIndex, kLinkLocalUpper, whole, false},
        {"loopback address", AF_INET6, kEthernetIndex, kLoopback, whole, false},
        {"global on loopback interface", AF_INET6, kLoopbackIndex, kGlobal, whole, false},
        {"global on tunnel", AF_INET6, kTunnelIndex, kGlobal, whole, false},
        {"IPv4 record", AF_INET, kEthernetIndex, kGlobal, whole, false},
        {"attribute longer than its message", AF_INET6, kEthernetIndex, kGlobal, 200, false},
        {"attribute too short for an address", AF_INET6, kEthernetIndex, kGlobal, 8, false},
    };
    const std::vector<int> ethernet = links_of_a_typical_machine();
    for (const auto& c : cases) {
        Bytes addresses;
        address_message(addresses, AF_INET6, kEthernetIndex, kLinkLocal);
        address_message(addresses, c.family, c.index, c.address, c.attribute_length);
        done_message(addresses);
        EXPECT_EQ(updcom_netlink::has_usable_ipv6(addresses.data(), addresses.size(), ethernet),
                  c.usable)
            << c.what;
    }
}

// classify_chunk gives kMore for messages with no end marker and kDone when NLMSG_DONE follows
// them. It gives kFailed for an NLMSG_ERROR message, a length of 4096 in a 16-byte block, a length
// of 8 below the 16-byte header, or no bytes at all.
TEST(AddressFamilyProbe, ClassifiesReceivedBlocks) {
    using updcom_netlink::ChunkState;
    Bytes more;
    link_message(more, kEthernetIndex, ARPHRD_ETHER);
    Bytes done_after_data = more;
    done_message(done_after_data);
    Bytes error;
    header(error, sizeof(nlmsghdr) + sizeof(nlmsgerr), NLMSG_ERROR);
    append(error, nlmsgerr{});
    Bytes too_long;
    header(too_long, 4096, RTM_NEWLINK);
    Bytes too_short;
    header(too_short, 8, RTM_NEWLINK);
    const struct {
        const char* what;
        Bytes data;
        ChunkState state;
    } cases[] = {
        {"data", more, ChunkState::kMore},
        {"end of dump after data", done_after_data, ChunkState::kDone},
        {"error", error, ChunkState::kFailed},
        {"length beyond the block", too_long, ChunkState::kFailed},
        {"length below a header", too_short, ChunkState::kFailed},
        {"empty", {}, ChunkState::kFailed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(updcom_netlink::classify_chunk(c.data.data(), c.data.size()), c.state) << c.what;
    }
}

TEST(AddressFamilyProbe, AnswersOnThisMachine) {
    // Whatever the machine has, the probe answers and the choice is one of the two families.
    int family = 0;
    // Protocol 0 with no proxy lets the probe decide, so the family must agree with a direct call
    // to UpdcomIpv6UtilsHasUsableAddress.
    EXPECT_EQ(UpdcomIpv6UtilsChooseInternetProtocol(0, KX_string(), &family), UPDATE_OK);
    EXPECT_EQ(family, UpdcomIpv6UtilsHasUsableAddress() ? 2 : 1);
}

TEST(AddressFamilyProbe, NoSocketMeansNoIpv6) {
    // The Ex form takes the function that opens the socket; one returning -1, or no function at
    // all, counts as no usable address.
    EXPECT_FALSE(UpdcomIpv6UtilsHasUsableAddressEx([] { return -1; }));
    EXPECT_FALSE(UpdcomIpv6UtilsHasUsableAddressEx(nullptr));

    // With no descriptors left the real socket cannot be opened; the child must answer, not hang.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_NOFILE, &none);
        // _exit ends the child without running the parent's test teardown or flushing copied stdio
        // buffers; exit status 1 would mean the probe reported a usable address.
        _exit(UpdcomIpv6UtilsHasUsableAddress() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Counts probe calls so each row can check whether the probe was consulted.
int probe_calls = 0;
bool probe_yes() {
    ++probe_calls;
    return true;
}
bool probe_no() {
    ++probe_calls;
    return false;
}

// An explicit protocol 1 or 2 becomes the family without the probe, even when the probe disagrees.
// Protocol 0 with a proxy gives 1 without the probe, and protocol 0 without a proxy calls the
// probe once. Protocols 3 and -1 are rejected and leave family at -1.
TEST(AddressFamilyProbe, ChoosesTheFamily) {
    const struct {
        int protocol;
        const char* proxy;
        UpdcomIpv6Probe probe;
        int result;
        int family;
        int calls;
    } cases[] = {
        {1, "", probe_yes, UPDATE_OK, 1, 0},
        {2, "", probe_no, UPDATE_OK, 2, 0},
        {0, "proxy.example", probe_yes, UPDATE_OK, 1, 0},  // a proxy decides without the probe
        {0, "", probe_yes, UPDATE_OK, 2, 1},
        {0, "", probe_no, UPDATE_OK, 1, 1},
        {3, "", probe_yes, UPDATE_ERR_INVALID_ARGUMENT, -1, 0},
        {-1, "", probe_yes, UPDATE_ERR_INVALID_ARGUMENT, -1, 0},
    };
    for (const auto& c : cases) {
        probe_calls = 0;
        int family = -1;
        EXPECT_EQ(UpdcomIpv6UtilsChooseInternetProtocolEx(c.protocol, KX_string::from(c.proxy),
                                                          c.probe, &family),
                  c.result);
        EXPECT_EQ(family, c.family) << c.protocol << " " << c.proxy;
        EXPECT_EQ(probe_calls, c.calls) << c.protocol << " " << c.proxy;
    }
    // A null output pointer is rejected.
    EXPECT_EQ(UpdcomIpv6UtilsChooseInternetProtocol(1, KX_string(), nullptr),
              UPDATE_ERR_INVALID_ARGUMENT);
}

}  // namespace
