#pragma once

// Typed readers for a command's arguments. They give the bridge's texts, so a command only says what
// it needs:
//   auto url = args::required<std::string>(args, "url", "open_url");
//   if (!url) return url.error();

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "framework/bridge/channel.h"
#include "framework/bridge/texts.h"
#include "framework/service.h"

namespace ferroway::framework::args {

using Object = nlohmann::json::object_t;

namespace detail {

template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};

// Reads value as T; on failure returns the JSON reader's description of the problem.
template <typename T>
std::optional<std::string> read(const nlohmann::json& value, T& out) {
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    out = value;
    return std::nullopt;
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    // The reader converts 1.5 to 1 and -1 to a huge unsigned number without complaint; refuse both.
    if (!value.is_number_integer()) {
      if (value.is_number()) return "type must be integer, but is " + value.dump();
      try {
        (void)value.get<T>();
      } catch (const nlohmann::json::exception& e) {
        return std::string(e.what());
      }
      return "type must be integer";
    }
    if (value.is_number_unsigned()) {
      const auto v = value.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return "integer " + value.dump() + " out of range";
      }
    } else {
      const auto v = value.get<std::int64_t>();
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (v > 0 &&
           static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
        return "integer " + value.dump() + " out of range";
      }
    }
    out = value.get<T>();
    return std::nullopt;
  } else if constexpr (is_vector<T>::value) {
    if (!value.is_array()) return "type must be array, but is " + std::string(value.type_name());
    out.clear();
    out.reserve(value.size());
    for (const auto& item : value) {
      typename T::value_type element{};
      if (auto problem = read(item, element)) return problem;
      out.push_back(std::move(element));
    }
    return std::nullopt;
  } else {
    try {
      out = value.get<T>();
    } catch (const nlohmann::json::exception& e) {
      return std::string(e.what());
    }
    return std::nullopt;
  }
}

}  // namespace detail

// A key that must be present (null counts as a value of the wrong kind).
template <typename T>
Result<T> required(const nlohmann::json& args, std::string_view key, std::string_view command) {
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end()) return Error{bridge::texts::missing_required_key(command, key)};
  T out{};
  if (auto problem = detail::read(*it, out))
    return Error{bridge::texts::invalid_args(key, command, *problem)};
  return out;
}

// A key that may be absent or null.
template <typename T>
Result<std::optional<T>> optional(const nlohmann::json& args, std::string_view key,
                                  std::string_view command) {
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end() || it->is_null()) return std::optional<T>{};
  T out{};
  if (auto problem = detail::read(*it, out))
    return Error{bridge::texts::invalid_args(key, command, *problem)};
  return std::optional<T>{std::move(out)};
}

// A channel the page passed under key; messages sent to it go to the calling page.
Result<Channel> channel(const nlohmann::json& args, std::string_view key, std::string_view command,
                        const CommandContext& context);

}  // namespace ferroway::framework::args
