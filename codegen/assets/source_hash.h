#pragma once

// Content-security-policy hash sources: "'sha256-" + Base64 of the SHA-256 digest + "'".

#include <string>
#include <string_view>
#include <vector>

namespace ferroway::codegen {

std::string sha256_source(std::string_view bytes);

// The text of every inline script (a script element without a "src" attribute), in document order.
std::vector<std::string_view> inline_scripts(std::string_view html);

}  // namespace ferroway::codegen
