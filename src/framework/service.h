#pragma once

// A desktop service: a named unit with optional settings, optional page scripts and a table of page
// commands ("plugin:" + name + "|" + command).

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace ferroway::framework {

class App;
class ResourceTable;
namespace bridge {
class PageLink;
}

// The scope lists a call was granted under: the allow and deny values of the kept grants' command
// scopes followed by those of the service scope.
struct CommandScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

// What a command learns about its caller. The origin comes from the web engine, never the message.
struct CommandContext {
  App* app = nullptr;
  std::string window_label;
  std::string webview_label;
  std::string page_url;
  bool local = false;  // the page is of the local asset origin
  CommandScope scope;
  std::shared_ptr<ResourceTable> resources;  // the calling page's handles
  std::shared_ptr<bridge::PageLink> page;    // reaches the calling page (channels, events)
};

// A command answers JSON (null for done) or fails with the text the page's promise rejects with.
using CommandResult = Result<nlohmann::json>;
using CommandFn = std::function<CommandResult(const nlohmann::json& args, CommandContext& context)>;

// An answer already written as JSON text, sent to the page as it stands: objects of nlohmann::json
// sort their keys, so an answer whose key order matters is written by the command itself. It travels
// as a binary value of its own subtype, which no parsed JSON ever holds.
inline constexpr std::uint8_t kJsonTextSubtype = 0x4A;
inline nlohmann::json json_text_answer(const std::string& text) {
  return nlohmann::json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kJsonTextSubtype);
}
// The text of such an answer, or nothing for any other value.
inline std::optional<std::string> answer_json_text(const nlohmann::json& answer) {
  if (!answer.is_binary() || !answer.get_binary().has_subtype() ||
      answer.get_binary().subtype() != kJsonTextSubtype) {
    return std::nullopt;
  }
  const auto& bytes = answer.get_binary();
  return std::string(bytes.begin(), bytes.end());
}

struct Service {
  std::string name;
  std::optional<nlohmann::json> settings;  // this service's value from the plug-in section
  std::vector<std::string> page_scripts;   // added to every page's top-level document at start
  std::map<std::string, CommandFn> commands;
  // Runs while the application is built, before any window exists; an error stops start-up.
  std::function<Result<void>(App& app)> on_build;
  // The service's own state (a shared_ptr), for native code that finds the service by its name.
  std::any state;
  // Where the service's commands run: its own threads, for commands that may wait long on the network
  // and must not hold the shared workers that answer every other page call and local asset. Empty: the
  // shared workers. A runner that cannot take the task on answers why, and the call is rejected with
  // that text (the task never runs).
  std::function<Result<void>(std::function<void()>)> runner;
};

}  // namespace ferroway::framework
