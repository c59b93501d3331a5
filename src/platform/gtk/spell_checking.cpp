/*
 * Maps the locale's names to checker languages and switches checking on; with none, the context
 * stays untouched.
 */
#include "platform/gtk/spell_checking.h"

#include <string>
#include <vector>

#include "integration/browser/spell_languages.h"

namespace ferroway::platform::gtk {

void enable_spell_checking(WebKitWebContext* context) {
  std::vector<std::string> names;
  // GLib's list is null-terminated and includes "C", so names is never empty.
  for (const gchar* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  const std::vector<std::string> languages = integration::spell_checking_languages(names);
  if (languages.empty()) return;
  // Borrows pointers from languages, which must stay unchanged until the call; null ends the
  // array.
  std::vector<const gchar*> list;
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  // Languages without an installed dictionary are skipped by the engine.
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace ferroway::platform::gtk
