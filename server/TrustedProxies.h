#pragma once

#include "Result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The proxies (nginx in front of the server) whose X-Forwarded-For header names the client a
/// request comes from. Any other peer is itself the client, whatever it sends: a header is
/// believed only from a connection the operator said is a proxy.
class TrustedProxies {
  public:
    /// Adds addresses or networks ("10.0.0.5", "10.0.0.0/8", "fd00::/8"), separated by commas;
    /// fails, with a reason and nothing added, when one is neither.
    Result<void> add(const std::string& list);
    bool empty() const { return networks_.empty(); }
    bool trusts(const std::string& address) const;

    /// The client of a request that came from `peer` with these X-Forwarded-For values (every
    /// such header, in order). From a trusted peer the list is read from its end, each proxy
    /// naming the one before it, and the first address that is no trusted proxy is the client;
    /// when what a trusted proxy gave is no address, the client is that proxy. From any other
    /// peer, the peer.
    std::string clientAddress(const std::string& peer,
                              const std::vector<std::string_view>& forwardedFor) const;

    /// What limits per client address count against: the address itself, IPv4 also when it is
    /// written as IPv6 (::ffff:a.b.c.d), and for IPv6 its /64, the block one subscriber line
    /// gets (a key per address would give such a client 2^64 of them).
    static std::string limitKey(const std::string& address);

  private:
    struct Network {
        std::array<std::uint8_t, 16> bytes{}; ///< IPv4 as IPv4-mapped IPv6
        int prefix = 128;
    };
    std::vector<Network> networks_;
};
