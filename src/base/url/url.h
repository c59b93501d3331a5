#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferroway::url {

// A parsed URL, every field already in its serialised form, so that callers compare texts byte for
// byte (the desktop URL policy compares hosts and paths exactly as they appear here).
struct Url {
  std::string scheme;                 // lower-case, without ':'
  std::string username, password;     // percent-encoded as serialised
  std::optional<std::string> host;    // serialised host; "" for an empty host
  std::optional<std::uint16_t> port;  // none when default or absent
  std::string path;                   // the serialised pathname (for opaque paths: the opaque text)
  bool opaque_path = false;
  std::optional<std::string> query;     // without '?'
  std::optional<std::string> fragment;  // without '#'

  std::string href() const;    // full serialisation
  std::string origin() const;  // ASCII serialisation of the origin ("null" for opaque)

  // The getters of the URL API, named after its attributes.
  std::string protocol() const;        // "https:"
  std::string host_with_port() const;  // "host": hostname plus ":port" when a port is set
  std::string hostname() const;
  std::string port_text() const;
  const std::string& pathname() const { return path; }
  std::string search() const;  // "" or "?query"
  std::string hash() const;    // "" or "#fragment"

  bool is_special() const;
  bool has_credentials() const { return !username.empty() || !password.empty(); }
};

// Parses input (UTF-8; ill-formed sequences read as U+FFFD) as an absolute URL, or relative to base.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The host parser on its own: the serialised host, or nothing when the host is invalid. is_opaque is
// true for hosts of non-special schemes, which are percent-encoded rather than mapped through IDNA.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque = false);

// The default port of a special scheme, or nothing (also for "file" and non-special schemes).
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace ferroway::url
