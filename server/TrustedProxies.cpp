/*
 * Finds out which client a request comes from when it may have passed through proxies. An address
 * is reduced to 16 bytes, IPv4 in its mapped IPv6 form, so that one bit comparison serves both
 * families. add fills networks_, trusts matches an address against it, and clientAddress walks the
 * forwarded hops back from the peer for as long as trusts accepts them. limitKey needs no list. No
 * lock guards networks_, so add must be done before other threads ask.
 */
#include "TrustedProxies.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

namespace ip = boost::asio::ip;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

/// The address as 16 bytes (IPv4 mapped into IPv6), or nothing when it is none.
std::optional<std::array<std::uint8_t, 16>> parse(std::string_view text) {
    text = trim(text);
    boost::system::error_code ec;
    const ip::address a = ip::make_address(std::string(text), ec);
    if (ec)
        return std::nullopt;
    if (a.is_v4())
        return ip::make_address_v6(ip::v4_mapped, a.to_v4()).to_bytes();
    return a.to_v6().to_bytes();
}

/// The address in its usual form: IPv4 mapped into IPv6 back as IPv4.
std::string canonical(const std::array<std::uint8_t, 16>& bytes) {
    const ip::address_v6 v6(bytes);
    if (v6.is_v4_mapped())
        return ip::make_address_v4(ip::v4_mapped, v6).to_string();
    return v6.to_string();
}

// Compares the first prefix bits, highest bit first: bit 10 is in byte 1 under mask 0x20. A prefix
// of 0 matches every address, and one above 128 would read past the arrays.
bool within(const std::array<std::uint8_t, 16>& a, const std::array<std::uint8_t, 16>& net,
            int prefix) {
    for (int bit = 0; bit < prefix; ++bit) {
        const int byte = bit / 8, mask = 0x80 >> (bit % 8);
        if ((a[static_cast<std::size_t>(byte)] & mask) !=
            (net[static_cast<std::size_t>(byte)] & mask))
            return false;
    }
    return true;
}

} // namespace

Result<void> TrustedProxies::add(const std::string& list) {
    // Collected apart from networks_, so that a bad item halfway through the list leaves the
    // object as it was.
    std::vector<Network> added;
    std::string_view rest = list;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view item = trim(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        // Empty items are skipped, so a trailing comma does no harm; a list of nothing else fails
        // below.
        if (item.empty())
            continue;
        const auto slash = item.find('/');
        const auto bytes = parse(item.substr(0, slash));
        Network n;
        bool ok = bytes.has_value();
        if (ok) {
            n.bytes = *bytes;
            const bool v4 = ip::address_v6(*bytes).is_v4_mapped();
            if (slash != std::string_view::npos) {
                const std::string bits(item.substr(slash + 1));
                char* end = nullptr;
                const long b = std::strtol(bits.c_str(), &end, 10);
                ok = !bits.empty() && *end == '\0' && b >= 0 && b <= (v4 ? 32 : 128);
                // An IPv4 prefix moves behind the 96 fixed bits of the mapped form: /8 becomes
                // 104. Without a slash the default of 128 stays, which matches one address.
                n.prefix = static_cast<int>(v4 ? b + 96 : b);
            }
        }
        if (!ok)
            return fail("\"" + std::string(item) +
                        "\" is neither an address nor a network (ADDRESS/BITS)");
        added.push_back(n);
    }
    if (added.empty())
        return fail("no address given");
    networks_.insert(networks_.end(), added.begin(), added.end());
    return {};
}

bool TrustedProxies::trusts(const std::string& address) const {
    const auto bytes = parse(address);
    return bytes && std::any_of(networks_.begin(), networks_.end(), [&](const Network& n) {
               return within(*bytes, n.bytes, n.prefix);
           });
}

std::string TrustedProxies::clientAddress(const std::string& peer,
                                          const std::vector<std::string_view>& forwardedFor) const {
    if (networks_.empty() || !trusts(peer))
        return peer;
    std::vector<std::string_view> hops;
    for (std::string_view value : forwardedFor) {
        while (!value.empty()) {
            const auto comma = value.find(',');
            hops.push_back(trim(value.substr(0, comma)));
            value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        }
    }
    std::string client = peer;
    // Given "A, B, P" where only P is a trusted proxy, P is passed over and B is the client; A is
    // never read, as B could have written anything there. When every hop is trusted, the leftmost
    // one is the client.
    for (auto it = hops.rbegin(); it != hops.rend(); ++it) {
        const auto bytes = parse(*it);
        if (!bytes)
            break; // not what a proxy writes: the last proxy that is known stands for the client
        client = canonical(*bytes);
        if (!trusts(client))
            break;
    }
    return client;
}

std::string TrustedProxies::limitKey(const std::string& address) {
    auto bytes = parse(address);
    if (!bytes)
        return address;
    if (ip::address_v6(*bytes).is_v4_mapped())
        return canonical(*bytes);
    // Clears the lower 64 bits, so fd00::1:2:3:4 gives "fd00::/64".
    std::fill(bytes->begin() + 8, bytes->end(), 0);
    return canonical(*bytes) + "/64";
}
