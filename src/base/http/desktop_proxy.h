#pragma once

// The proxy the desktop sets for a URL, read the way the web view reads it: through GIO's default proxy
// resolver, which follows GNOME's and KDE's proxy settings and PAC files (and, where no desktop module
// applies, the environment's proxy variables).

#include <string>
#include <vector>

namespace ferroway::http {

// The resolver's answer for url, the preferred proxy first ("direct://" for none); empty when it has no
// answer (no resolver, a failed lookup). Blocks while a PAC file is fetched or run.
std::vector<std::string> desktop_proxies(const std::string& url);

}  // namespace ferroway::http
