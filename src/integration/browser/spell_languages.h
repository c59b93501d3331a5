#pragma once

// The spell-checking languages of the user's locale.

#include <string>
#include <vector>

namespace ferroway::integration {

// From the locale's language names, most preferred first (as the C library's LANGUAGE, LC_ALL,
// LC_MESSAGES and LANG give them: "es_ES.UTF-8", "es_ES", "es", "C"), the dictionary names to check
// with: "lang_COUNTRY" or "lang", without encoding or modifier, each language once (a bare "es" is
// left out when "es_ES" is already in), "C" and "POSIX" left out.
std::vector<std::string> spell_checking_languages(const std::vector<std::string>& locale_names);

}  // namespace ferroway::integration
