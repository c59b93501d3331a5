#pragma once

// The content security policy of an HTML document served from the local asset origin: fresh nonces
// in place of the placeholders, and "script-src"/"style-src" completed with them and the hashes.

#include <span>
#include <string>
#include <string_view>

namespace ferroway::config {

// The tokens the front-end build writes into the nonce attributes of script and style elements.
inline constexpr std::string_view kScriptNoncePlaceholder = "__FERROWAY_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__FERROWAY_STYLE_NONCE__";

// Replaces every placeholder in html by a fresh nonce and returns the "Content-Security-Policy"
// value: csp with the nonces, and script_hashes under "script-src".
std::string apply_document_policy(std::string& html, std::string_view csp,
                                  std::span<const std::string_view> script_hashes);

}  // namespace ferroway::config
