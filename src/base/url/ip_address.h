#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferroway::url::detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// Whether a domain's last label (ignoring one trailing empty label) is a number, in which case the
// whole domain must parse as an IPv4 address.
bool ends_in_a_number(std::string_view domain);

// Decimal, octal ("0" prefix) and hex ("0x") parts, one to four of them; the last part fills the
// remaining bytes.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);
void serialize_ipv4(std::uint32_t address, std::string& out);

// The text between the brackets: up to eight hex pieces, "::" once, a dotted IPv4 tail.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);
// Lower-case hex, the first longest run of two or more zero pieces compressed to "::".
void serialize_ipv6(const Ipv6Address& address, std::string& out);

}  // namespace ferroway::url::detail
