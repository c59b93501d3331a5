#include "integration/global_shortcut/portal_binding.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "integration/global_shortcut/shortcut.h"

namespace ferroway::integration {

namespace {

// Keysym names of the named keys a shortcut may use (letters and digits are their own character).
const std::map<std::string_view, std::string_view>& keysym_names() {
  static const std::map<std::string_view, std::string_view> names = {
      {"Space", "space"},
      {"Enter", "Return"},
      {"Tab", "Tab"},
      {"Escape", "Escape"},
      {"Backspace", "BackSpace"},
      {"Delete", "Delete"},
      {"Insert", "Insert"},
      {"Home", "Home"},
      {"End", "End"},
      {"PageUp", "Page_Up"},
      {"PageDown", "Page_Down"},
      {"ArrowUp", "Up"},
      {"ArrowDown", "Down"},
      {"ArrowLeft", "Left"},
      {"ArrowRight", "Right"},
      {"Minus", "minus"},
      {"Equal", "equal"},
      {"Comma", "comma"},
      {"Period", "period"},
      {"Slash", "slash"},
      {"Semicolon", "semicolon"},
      {"Quote", "apostrophe"},
      {"Backquote", "grave"},
      {"BracketLeft", "bracketleft"},
      {"BracketRight", "bracketright"},
      {"Backslash", "backslash"},
  };
  return names;
}

std::string combination_text(const framework::HotKey& hot_key) {
  return Shortcut{hot_key.modifiers, hot_key.key, 0, {}, {}}.text();
}

}  // namespace

std::string keysym_name(std::string_view key) {
  if (key.size() == 4 && key.starts_with("Key"))
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[3]))));
  if (key.size() == 6 && key.starts_with("Digit")) return std::string(key.substr(5));
  const auto it = keysym_names().find(key);
  // Function keys ("F5") are named as they are.
  return it == keysym_names().end() ? std::string(key) : std::string(it->second);
}

std::string portal_trigger(std::uint32_t modifiers, std::string_view key) {
  std::string out;
  if (modifiers & kModifierControl) out += "CTRL+";
  if (modifiers & kModifierAlt) out += "ALT+";
  if (modifiers & kModifierShift) out += "SHIFT+";
  if (modifiers & kModifierSuper) out += "LOGO+";
  return out + keysym_name(key);
}

PortalShortcut portal_shortcut(const framework::HotKey& hot_key) {
  PortalShortcut shortcut;
  const std::string text = combination_text(hot_key);
  if (hot_key.name.empty()) {
    shortcut.id = "page-";
    for (const char c : text)
      shortcut.id += c == '+' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  } else {
    shortcut.id = hot_key.name;
  }
  shortcut.description = hot_key.description.empty() ? "Page shortcut " + text : hot_key.description;
  shortcut.preferred_trigger = portal_trigger(hot_key.modifiers, hot_key.key);
  return shortcut;
}

std::string portal_object_path(std::string_view kind, std::string_view unique_name, std::string_view token) {
  std::string sender(unique_name.starts_with(':') ? unique_name.substr(1) : unique_name);
  std::replace(sender.begin(), sender.end(), '.', '_');
  return "/org/freedesktop/portal/desktop/" + std::string(kind) + "/" + sender + "/" + std::string(token);
}

}  // namespace ferroway::integration
