#include "base/http/desktop_proxy.h"

#include <gio/gio.h>

namespace ferroway::http {

std::vector<std::string> desktop_proxies(const std::string& url) {
  // The default resolver is a process-wide singleton, safe to use from any thread.
  GProxyResolver* resolver = g_proxy_resolver_get_default();
  if (resolver == nullptr) return {};
  GError* error = nullptr;
  gchar** answer = g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &error);
  std::vector<std::string> proxies;
  if (answer == nullptr) {
    g_clear_error(&error);
    return proxies;
  }
  for (gchar** proxy = answer; *proxy != nullptr; ++proxy) proxies.emplace_back(*proxy);
  g_strfreev(answer);
  return proxies;
}

}  // namespace ferroway::http
