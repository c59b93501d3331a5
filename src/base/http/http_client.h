#pragma once

// A streaming HTTP GET on libcurl: the head is handed over once the final answer's headers are in,
// then the body chunk by chunk as it arrives. Nothing is written to disk; the caller decides what to
// keep. Failures carry the stage they happened in, so callers can tell a request that never got an
// answer from an answer whose body broke off.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferroway::http {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string url;
  HeaderPairs headers;  // sent in this order; a repeated name is sent repeatedly
  std::string user_agent;
  std::optional<std::chrono::milliseconds> timeout;  // the whole exchange, body included
  // A proxy URL (http, https, socks4, socks4a, socks5, socks5h). Without it each URL's proxy comes from
  // the desktop (desktop_proxies(): "direct://" goes direct; an answer naming only proxies of other
  // kinds fails as a bad proxy does), and only when the desktop has no answer from the environment:
  // HTTP_PROXY / HTTPS_PROXY / ALL_PROXY and NO_PROXY, in upper or lower case.
  std::optional<std::string> proxy;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  // Extra certificate authorities (a PEM file) trusted besides the system store; empty for none.
  std::string extra_ca_file;
  // Redirects are followed only to https URLs (the caller allows no cleartext transport).
  bool https_only = false;
  // Set from another thread, ends the exchange within about a second as if the connection had failed.
  const std::atomic<bool>* cancel = nullptr;
};

// A request without a time-out of its own still gives up: on a connection that takes longer than
// kConnectTimeout to open, and on an exchange that stalls (fewer than one byte a second, waiting for
// the answer or inside its body) for kStallLimit.
inline constexpr std::chrono::seconds kConnectTimeout{30};
inline constexpr std::chrono::seconds kStallLimit{60};

struct ResponseHead {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // "Content-Length" when present and a number
  std::string url;                              // the answering URL, after redirects
};

enum class FailureKind {
  builder,   // the request could not be set up (bad proxy, out of resources)
  send,      // no answer: connection, TLS, time-out before the head
  redirect,  // too many redirects or an unfollowable one
  body,      // the answer's body broke off or was refused while it was read
  decode,    // the body arrived but could not be read as what was expected
};

struct Failure {
  FailureKind kind = FailureKind::send;
  std::string url;  // the request it concerns; empty when it concerns none
};

// The client's description: "error sending request for url (https://...)" and the like.
std::string describe(const Failure& failure);

// Receivers of the answer. Each returns false to stop reading; the exchange then ends with a body
// failure unless the caller already has what it wanted (see get()).
struct Receiver {
  std::function<bool(const ResponseHead& head)> on_head;
  std::function<bool(std::string_view chunk)> on_chunk;
};

struct Outcome {
  std::optional<ResponseHead> head;  // present once the final answer's head arrived
  std::optional<Failure> failure;    // none when the body was read to its end
  bool stopped = false;              // a receiver asked to stop
};

// Sends GET and streams the answer to receiver. Redirects are followed (at most kMaxRedirects), only
// to http and https, and only to https when the request says so. The request's headers go to the
// origin it was made to alone: a redirect to another scheme, host or port drops them (the User-Agent
// stays).
Outcome get(const Request& request, const Receiver& receiver);

inline constexpr long kMaxRedirects = 10;

// True for a header name the client can send (an HTTP token).
bool valid_header_name(std::string_view name);
// True for a header value the client can send: visible ASCII, spaces and tabs.
bool valid_header_value(std::string_view value);

// The standard reason phrase of a status code ("Not Found"), or "" for a code without one.
std::string_view reason_phrase(long status);

}  // namespace ferroway::http
