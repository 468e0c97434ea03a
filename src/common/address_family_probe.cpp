/*
 * Decides whether the machine has a usable IPv6 address by asking the kernel's routing interface,
 * and picks a protocol family from that answer. One socket first carries a link dump, whose blocks
 * go through classify_chunk and note_ethernet_links to collect Ethernet interface indices. It then
 * carries an address dump, whose blocks go to has_usable_ipv6 with those indices. The link dump
 * must come first because addresses count only on collected interfaces, and every walk goes
 * through for_each_message, which bounds each message by its block.
 */
#include "common/address_family_probe.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "base/kx_no_memory.h"
#include "base/kx_unique_handle.h"
#include "common/update_codes.h"

namespace updcom_netlink {

namespace {

constexpr size_t kHeaderSize = sizeof(nlmsghdr);  // 16

size_t align4(size_t length) {
    // Rounds up to a multiple of 4, the netlink alignment: 17 gives 20, and 20 stays 20.
    return (length + 3) & ~size_t{3};
}

nlmsghdr header_at(const uint8_t* data) {
    nlmsghdr header{};
    std::memcpy(&header, data, sizeof header);
    return header;
}

// Calls visit(header, message start) for each whole message of the block.
template <typename Visit>
void for_each_message(const uint8_t* data, size_t size, Visit&& visit) {
    size_t offset = 0;
    // Stops once fewer bytes than a header remain, at a length too short or running past the
    // block, or when visit returns false.
    while (size - offset >= kHeaderSize) {
        const nlmsghdr header = header_at(data + offset);
        if (header.nlmsg_len < kHeaderSize || header.nlmsg_len > size - offset) return;
        if (!visit(header, data + offset)) return;
        // The min keeps offset at most size so size - offset never wraps: with size 99 and a
        // length of 99, align4 gives 100 but offset becomes 99.
        offset += std::min(align4(header.nlmsg_len), size - offset);
    }
}

bool is_usable_ipv6(const uint8_t* address) {
    const bool link_local = address[0] == 0xfe && (address[1] & 0xc0) == 0x80;
    static constexpr std::array<uint8_t, 16> kLoopback{0, 0, 0, 0, 0, 0, 0, 0,
                                                       0, 0, 0, 0, 0, 0, 0, 1};
    const bool loopback = std::memcmp(address, kLoopback.data(), kLoopback.size()) == 0;
    return !link_local && !loopback;
}

}  // namespace

ChunkState classify_chunk(const uint8_t* data, size_t size) {
    if (data == nullptr || size < kHeaderSize) return ChunkState::kFailed;
    const nlmsghdr first = header_at(data);
    // The first header is checked here because for_each_message silently ends at a bad header,
    // which would leave the state at kMore; a bad later message only cuts the walk short.
    if (first.nlmsg_len < kHeaderSize || first.nlmsg_len > size) return ChunkState::kFailed;
    ChunkState state = ChunkState::kMore;
    for_each_message(data, size, [&](const nlmsghdr& header, const uint8_t*) {
        if (header.nlmsg_type == NLMSG_ERROR) state = ChunkState::kFailed;
        if (header.nlmsg_type == NLMSG_DONE) state = ChunkState::kDone;
        return state == ChunkState::kMore;
    });
    return state;
}

void note_ethernet_links(const uint8_t* data, size_t size, std::vector<int>& indices) {
    for_each_message(data, size, [&](const nlmsghdr& header, const uint8_t* message) {
        if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) return false;
        // Messages of other types, or too short to hold an ifinfomsg, are skipped rather than
        // treated as failure.
        if (header.nlmsg_type != RTM_NEWLINK ||
            header.nlmsg_len < kHeaderSize + sizeof(ifinfomsg)) {
            return true;
        }
        ifinfomsg link{};
        std::memcpy(&link, message + kHeaderSize, sizeof link);
        if (link.ifi_type == ARPHRD_ETHER) indices.push_back(link.ifi_index);
        return true;
    });
}

bool has_usable_ipv6(const uint8_t* data, size_t size, const std::vector<int>& indices) {
    bool found = false;
    for_each_message(data, size, [&](const nlmsghdr& header, const uint8_t* message) {
        if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) return false;
        const size_t record_end = kHeaderSize + sizeof(ifaddrmsg);
        if (header.nlmsg_type != RTM_NEWADDR || header.nlmsg_len < record_end) return true;
        ifaddrmsg address{};
        std::memcpy(&address, message + kHeaderSize, sizeof address);
        // IPv4 addresses are passed over; the IPv6 family is checked again at each attribute.
        if (address.ifa_family == AF_INET) return true;
        const int index = static_cast<int>(address.ifa_index);
        // Only addresses on an interface that note_ethernet_links collected are considered.
        if (std::find(indices.begin(), indices.end(), index) == indices.end()) return true;
        size_t offset = record_end;
        // Attributes get the same bounds as messages: a length below an rtattr header or past the
        // message ends the walk, and the min keeps offset within nlmsg_len.
        while (header.nlmsg_len - offset >= sizeof(rtattr)) {
            rtattr attribute{};
            std::memcpy(&attribute, message + offset, sizeof attribute);
            if (attribute.rta_len < sizeof(rtattr) ||
                attribute.rta_len > header.nlmsg_len - offset) {
                break;
            }
            const size_t payload = attribute.rta_len - sizeof(rtattr);
            // At least 16 payload bytes are required because is_usable_ipv6 reads a full IPv6
            // address.
            if (attribute.rta_type == IFA_ADDRESS && address.ifa_family == AF_INET6 &&
                payload >= 16 && is_usable_ipv6(message + offset + sizeof(rtattr))) {
                found = true;
                return false;
            }
            offset += std::min<size_t>(align4(attribute.rta_len), header.nlmsg_len - offset);
        }
        return true;
    });
    return found;
}

}  // namespace updcom_netlink

namespace {

using updcom_netlink::ChunkState;

int open_routing_socket() {
    // SOCK_CLOEXEC keeps the descriptor from passing into programs started with exec.
    return socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_ROUTE);
}

// Sends a dump request of `type` with a zeroed record of `record_size` bytes.
bool send_dump_request(int fd, uint16_t type, size_t record_size) {
    // The header and record must fit these 32 bytes, so record_size may be at most 16; the record
    // bytes stay zero.
    std::array<uint8_t, 32> request{};
    nlmsghdr header{};
    header.nlmsg_len = static_cast<uint32_t>(sizeof(nlmsghdr) + record_size);
    header.nlmsg_type = type;
    // NLM_F_ROOT asks for the whole table rather than one entry.
    header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ROOT;
    header.nlmsg_seq = 0;
    header.nlmsg_pid = static_cast<uint32_t>(getpid());
    std::memcpy(request.data(), &header, sizeof header);
    // An nl_pid of zero in the destination addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    const ssize_t sent = sendto(fd, request.data(), header.nlmsg_len, 0,
                                reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
    return sent == static_cast<ssize_t>(header.nlmsg_len);
}

// Receives the blocks of one dump and hands each to `take`, which may stop early by returning
// false. False when a read fails, is truncated, or the dump reports an error.
template <typename Take>
bool receive_dump(int fd, std::array<uint8_t, UPDCOM_NETLINK_BUFFER_SIZE>& buffer, Take&& take) {
    for (;;) {
        // MSG_TRUNC makes recv report the whole block's size, so a cut block is noticed.
        const ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_TRUNC);
        // Zero or less is a failed or timed-out read; more than the buffer means the block was
        // cut.
        if (got <= 0 || static_cast<size_t>(got) > buffer.size()) return false;
        const size_t size = static_cast<size_t>(got);
        const ChunkState state = updcom_netlink::classify_chunk(buffer.data(), size);
        if (state == ChunkState::kFailed) return false;
        // An early stop from take counts as success, and the remaining blocks of that dump stay
        // unread.
        if (!take(buffer.data(), size)) return true;
        if (state == ChunkState::kDone) return true;
    }
}

}  // namespace

bool UpdcomIpv6UtilsHasUsableAddressEx(UpdcomNetlinkSocketOpener open_socket) {
    if (open_socket == nullptr) return false;
    return KX_guard_no_memory(false, [&] {
        const KX_unique_fd sock(open_socket());
        // sock closes the descriptor on every return path below.
        if (sock.get() < 0) return false;
        // The kernel answers at once; the time limit only keeps a broken reply from blocking.
        timeval limit{5, 0};
        // A failing setsockopt is ignored, and the probe goes on without a limit.
        setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

        std::array<uint8_t, UPDCOM_NETLINK_BUFFER_SIZE> buffer{};
        std::vector<int> ethernet;
        if (!send_dump_request(sock.get(), RTM_GETLINK, sizeof(ifinfomsg))) return false;
        const bool links_read =
            receive_dump(sock.get(), buffer, [&](const uint8_t* data, size_t size) {
                updcom_netlink::note_ethernet_links(data, size, ethernet);
                return true;
            });
        // With no Ethernet link, no address could qualify, so the address dump is never requested.
        if (!links_read || ethernet.empty()) return false;

        if (!send_dump_request(sock.get(), RTM_GETADDR, sizeof(ifaddrmsg))) return false;
        bool usable = false;
        // The dump's own result is ignored: usable stays false unless a block found an address,
        // and take then returns false to end the dump.
        receive_dump(sock.get(), buffer, [&](const uint8_t* data, size_t size) {
            usable = updcom_netlink::has_usable_ipv6(data, size, ethernet);
            return !usable;
        });
        return usable;
    });
}

bool UpdcomIpv6UtilsHasUsableAddress() {
    return UpdcomIpv6UtilsHasUsableAddressEx(&open_routing_socket);
}

int UpdcomIpv6UtilsChooseInternetProtocolEx(int internet_protocol, const KX_string& proxy_host,
                                            UpdcomIpv6Probe probe, int* family) {
    // family is written only on UPDATE_OK; an error leaves it untouched.
    if (family == nullptr) return UPDATE_ERR_INVALID_ARGUMENT;
    switch (internet_protocol) {
        case UPDCOM_PROTOCOL_IPV4:
        case UPDCOM_PROTOCOL_IPV6:
            *family = internet_protocol;
            return UPDATE_OK;
        case UPDCOM_PROTOCOL_AUTO:
            // A proxy host forces IPv4 without probing, and a null probe also gives IPv4.
            if (!proxy_host.empty()) {
                *family = UPDCOM_PROTOCOL_IPV4;
            } else {
                *family = probe != nullptr && probe() ? UPDCOM_PROTOCOL_IPV6 : UPDCOM_PROTOCOL_IPV4;
            }
            return UPDATE_OK;
        default:
            return UPDATE_ERR_INVALID_ARGUMENT;
    }
}

int UpdcomIpv6UtilsChooseInternetProtocol(int internet_protocol, const KX_string& proxy_host,
                                          int* family) {
    return UpdcomIpv6UtilsChooseInternetProtocolEx(internet_protocol, proxy_host,
                                                   &UpdcomIpv6UtilsHasUsableAddress, family);
}
