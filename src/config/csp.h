#pragma once

#include <string>

namespace ferroway::config {

// The content security policy of the shell configuration, applied to the HTML documents of the
// local asset origin. Its hosts are build settings.
std::string content_security_policy();

}  // namespace ferroway::config
