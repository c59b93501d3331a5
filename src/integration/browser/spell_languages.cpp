/*
 * Turns locale names into dictionary names in one pass that keeps the order of preference. Each
 * name is trimmed and checked first, with an empty result meaning "skip it", then compared by its
 * language part with those already chosen.
 */
#include "integration/browser/spell_languages.h"

#include <algorithm>

namespace ferroway::integration {
namespace {

bool lower_letters(const std::string& text, std::size_t from, std::size_t to) {
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(to),
                     [](char c) { return c >= 'a' && c <= 'z'; });
}

// "lang" or "lang_COUNTRY" (ISO 639 letters, ISO 3166 letters), else empty.
std::string dictionary_name(std::string name) {
  // Cuts at whichever comes first: "ca_ES.UTF-8@valencia" becomes "ca_ES".
  if (const auto cut = name.find_first_of(".@"); cut != std::string::npos) name.resize(cut);
  const auto underscore = name.find('_');
  const std::size_t lang_end = underscore == std::string::npos ? name.size() : underscore;
  // The length test alone drops "C" (one letter) and "POSIX" (five).
  if (lang_end < 2 || lang_end > 3 || !lower_letters(name, 0, lang_end)) return {};
  if (underscore == std::string::npos) return name;
  const std::string country = name.substr(underscore + 1);
  const bool upper = country.size() == 2 &&
                     std::all_of(country.begin(), country.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  return upper ? name : std::string();
}

std::string language_of(const std::string& dictionary) {
  // Without an underscore find gives npos, and substr then returns the whole name.
  return dictionary.substr(0, dictionary.find('_'));
}

}  // namespace

std::vector<std::string> spell_checking_languages(const std::vector<std::string>& locale_names) {
  std::vector<std::string> chosen;
  for (const auto& locale_name : locale_names) {
    const std::string dictionary = dictionary_name(locale_name);
    if (dictionary.empty()) continue;
    const std::string language = language_of(dictionary);
    // The first form of a language wins: after "en_US", both "en_GB" and "en" are left out.
    const bool covered = std::any_of(chosen.begin(), chosen.end(),
                                     [&](const std::string& d) { return language_of(d) == language; });
    if (!covered) chosen.push_back(dictionary);
  }
  return chosen;
}

}  // namespace ferroway::integration
