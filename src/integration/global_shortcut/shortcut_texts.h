#pragma once

// The texts the global-shortcut service answers with, in one place for the code and its tests.

#include <string>
#include <string_view>

namespace ferroway::integration::shortcut_texts {

inline constexpr std::string_view kPressed = "Pressed";
inline constexpr std::string_view kReleased = "Released";

inline std::string already_registered(std::string_view description) {
  return "HotKey already registered: " + std::string(description);
}
inline std::string empty_shortcut() {
  return "the shortcut is empty";
}
inline std::string empty_part(std::string_view text) {
  return "the shortcut \"" + std::string(text) + "\" has an empty part";
}
inline std::string unknown_modifier(std::string_view name, std::string_view text) {
  return "unknown modifier \"" + std::string(name) + "\" in the shortcut \"" + std::string(text) +
         "\" (use Control, Shift, Alt or Super)";
}
inline std::string unknown_key(std::string_view name, std::string_view text) {
  return "unknown key \"" + std::string(name) + "\" in the shortcut \"" + std::string(text) + "\"";
}
inline std::string no_key(std::string_view text) {
  return "the shortcut \"" + std::string(text) + "\" has no key after its modifiers";
}
inline std::string main_thread_gone() {
  return "the event loop has ended";
}
inline std::string main_thread_timed_out() {
  return "the event loop did not take the shortcut up in time; it was not registered";
}

}  // namespace ferroway::integration::shortcut_texts
