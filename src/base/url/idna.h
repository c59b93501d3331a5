#pragma once

// The IDNA step of the host parser, kept apart so each platform supplies its own provider: ICU where
// the program links it (idna_icu.cpp), the system's IdnToAscii on Windows (platform/win32/idna.cpp).

#include <optional>
#include <string>
#include <string_view>

namespace ferroway::url::detail {

// UTS #46 ToASCII of a domain that holds non-ASCII text (well-formed UTF-8), with the options of the
// URL standard's "domain to ASCII" (not strict); nothing when the provider refuses the domain.
std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace ferroway::url::detail
