// The URL parser on arbitrary bytes: it must never crash or hang, with or without a base, and what
// it serialises must parse back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/url/url.h"

namespace {

using ferroway::url::parse;
using ferroway::url::parse_host;
using ferroway::url::Url;

void require(bool ok) {
  if (!ok) std::abort();
}

// Every getter runs, and the href is a fixed point of parse-then-serialise.
void check(const Url& url) {
  const std::string href = url.href();
  (void)url.origin();
  (void)url.protocol();
  (void)url.host_with_port();
  (void)url.hostname();
  (void)url.port_text();
  (void)url.search();
  (void)url.hash();
  const auto again = parse(href);
  require(again.has_value());
  require(again->href() == href);
  require(again->host == url.host && again->path == url.path && again->query == url.query &&
          again->fragment == url.fragment && again->port == url.port &&
          again->opaque_path == url.opaque_path);
}

const Url& fixed_base(int i) {
  static const Url bases[] = {*parse("https://user:pw@example.com:8080/dir/file?q#f"),
                              *parse("file:///C:/dir/file"),
                              *parse("file://host/dir/"),
                              *parse("sc://h/a/b"),
                              *parse("sc:/a/b"),
                              *parse("data:text/plain,opaque")};
  return bases[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // On its own and against a few bases of every kind.
  if (const auto url = parse(input)) check(*url);
  for (int i = 0; i < 6; ++i) {
    if (const auto url = parse(input, &fixed_base(i))) check(*url);
  }

  // A NUL splits the input into a URL and a base of the fuzzer's choosing.
  if (const std::size_t nul = input.find('\0'); nul != std::string_view::npos) {
    if (const auto base = parse(input.substr(nul + 1))) {
      if (const auto url = parse(input.substr(0, nul), &*base)) check(*url);
    }
  }

  // The host parser: a parsed host parses back to itself.
  for (const bool opaque : {false, true}) {
    if (const auto host = parse_host(input, opaque)) require(parse_host(*host, opaque) == host);
  }
  return 0;
}
