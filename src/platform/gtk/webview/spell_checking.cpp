#include "platform/gtk/webview/spell_checking.h"

#include <string>
#include <vector>

#include "integration/browser/spell_languages.h"

namespace ferroway::platform::gtk {
namespace {

constexpr const char* kArmedKey = "ferroway-spell-checking-armed";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer context) {
  if (event != WEBKIT_LOAD_FINISHED) return;  // a failed load ends with "finished" too
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), context);
  enable_spell_checking(static_cast<WebKitWebContext*>(context));
}

}  // namespace

void enable_spell_checking(WebKitWebContext* context) {
  std::vector<std::string> names;
  for (const gchar* const* name = g_get_language_names(); *name; ++name) names.emplace_back(*name);
  const std::vector<std::string> languages = integration::spell_checking_languages(names);
  if (languages.empty()) return;
  std::vector<const gchar*> list;
  for (const auto& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  // Languages without an installed dictionary are skipped by the engine.
  webkit_web_context_set_spell_checking_languages(context, list.data());
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

void enable_spell_checking_after_first_load(WebKitWebContext* context, WebKitWebView* view) {
  // Once per context: the first view whose load finishes turns it on for all.
  if (g_object_get_data(G_OBJECT(context), kArmedKey)) return;
  g_object_set_data(G_OBJECT(context), kArmedKey, GINT_TO_POINTER(1));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), context);
}

}  // namespace ferroway::platform::gtk
