// Choice of the internet protocol family for server addresses: fixed by the settings, or, when
// automatic, IPv6 only when the machine has a usable IPv6 address on an Ethernet interface. The
// machine is asked through the kernel's routing interface (a NETLINK_ROUTE socket).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/kx_string.h"

inline constexpr int UPDCOM_PROTOCOL_AUTO = 0;
inline constexpr int UPDCOM_PROTOCOL_IPV4 = 1;
inline constexpr int UPDCOM_PROTOCOL_IPV6 = 2;

// Size of the one receive buffer of the probe.
inline constexpr size_t UPDCOM_NETLINK_BUFFER_SIZE = 8192;

// Opens the routing socket; returns the descriptor or -1.
using UpdcomNetlinkSocketOpener = int (*)();
// Answers whether the machine can use IPv6.
using UpdcomIpv6Probe = bool (*)();

// Sets *family from the settings' internetProtocol and proxyHost: 1 gives 1, 2 gives 2, 0 gives 1
// when a proxy host is set and otherwise asks the probe (2 when it finds a usable IPv6 address).
// 0; 556 for a null out pointer or a protocol other than 0, 1 and 2.
int UpdcomIpv6UtilsChooseInternetProtocol(int internet_protocol, const KX_string& proxy_host,
                                          int* family);
// The same with the probe to ask.
int UpdcomIpv6UtilsChooseInternetProtocolEx(int internet_protocol, const KX_string& proxy_host,
                                            UpdcomIpv6Probe probe, int* family);

// True when the machine has an IPv6 address that is neither link-local nor ::1 on an Ethernet
// interface. Any failure (socket, request, reply) answers false; the probe never blocks for long.
bool UpdcomIpv6UtilsHasUsableAddress();
// The same over a socket from `open_socket`.
bool UpdcomIpv6UtilsHasUsableAddressEx(UpdcomNetlinkSocketOpener open_socket);

// The walks over received routing messages, for the probe and its tests.
namespace updcom_netlink {

// What one received block of messages says about the dump it belongs to.
enum class ChunkState { kMore, kDone, kFailed };

// Checks a received block: kFailed for a malformed first message or an error message, kDone when
// it holds the end-of-dump message, else kMore.
ChunkState classify_chunk(const uint8_t* data, size_t size);
// Adds the interface index of every Ethernet link message in the block to `indices`.
void note_ethernet_links(const uint8_t* data, size_t size, std::vector<int>& indices);
// True when an address message of the block carries a usable IPv6 address on one of `indices`.
bool has_usable_ipv6(const uint8_t* data, size_t size, const std::vector<int>& indices);

}  // namespace updcom_netlink
