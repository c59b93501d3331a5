#pragma once

#include <string>
#include <string_view>

namespace ferroway::config {

// The bytes as UTF-8 text: each maximal ill-formed subsequence becomes one U+FFFD, as a browser's
// UTF-8 decoder does. Valid input comes back unchanged.
std::string utf8_lossy(std::string_view bytes);

}  // namespace ferroway::config
