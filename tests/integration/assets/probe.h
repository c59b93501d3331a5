#pragma once

// Addresses for the stand-in's probe page (devapp/pages/probe.html), which fetches and embeds
// documents of other origins, above all the shell's local asset origin, and reports what it saw.

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "integration/shell/harness.h"

namespace ferroway::testing {

inline const std::string kLocal = "fwlocal://localhost";

// text as one query value: everything but the unreserved characters percent-encoded.
inline std::string query_value(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// path_and_query, e.g. "/probe?fetch=...", joined with one more switch.
inline std::string with(std::string url, std::string_view name, std::string_view value) {
  url += url.find('?') == std::string::npos ? '?' : '&';
  url += std::string(name) + "=" + query_value(value);
  return url;
}

// The start URL that opens the app and goes on from there to target (a path of the same server
// or a full URL): the desktop URL policy only admits the app's own paths as the start.
inline std::string start_then(const StandIn& server, std::string_view target) {
  return with(server.origin() + "/app", "then", target);
}

// The reports of one kind of probe page, in order, once there are at least count of them.
inline std::vector<json> wait_reports(const StandIn& server, const std::string& page, std::size_t count,
                                      std::chrono::milliseconds timeout = 90s) {
  std::vector<json> found;
  eventually(
      [&] {
        found.clear();
        try {
          for (const auto& r : server.reports()) {
            if (r["page"] == page) found.push_back(r);
          }
        } catch (const json::exception&) {
          return false;  // the server is still writing the last line
        }
        return found.size() >= count;
      },
      timeout);
  return found;
}

}  // namespace ferroway::testing
