#include "framework/navigation_rule.h"

#include "base/url/url.h"
#include "config/local_origin.h"
#include "config/permissions/check.h"

namespace ferroway::framework {

bool is_local_scheme_url(std::string_view url) {
  const auto parsed = url::parse(url);
  return parsed && parsed->scheme == config::kLocalAssetScheme;
}

bool is_navigation_allowed(std::string_view from_url, std::string_view to_url) {
  if (!is_local_scheme_url(to_url)) return true;
  // The same test the permission check makes of a caller, so the two never disagree.
  return config::is_local_page_url(from_url);
}

}  // namespace ferroway::framework
