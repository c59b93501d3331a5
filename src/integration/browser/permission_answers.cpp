#include "integration/browser/permission_answers.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/url/url.h"

namespace ferroway::integration {
namespace {

using nlohmann::json;

json read_answers(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return json::object();
  std::stringstream text;
  text << in.rdbuf();
  json answers = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  return answers.is_object() ? answers : json::object();
}

}  // namespace

const char* permission_key(Permission permission) {
  switch (permission) {
    case Permission::Location:
      return "location";
    case Permission::Camera:
      return "camera";
    case Permission::Microphone:
      return "microphone";
    case Permission::Screen:
      return "screen";
    case Permission::Clipboard:
      return "clipboard";
  }
  return "";
}

std::optional<std::string> askable_origin(const std::string& page_url) {
  const auto parsed = url::parse(page_url);
  if (!parsed || (parsed->scheme != "https" && parsed->scheme != "http")) return std::nullopt;
  return parsed->origin();
}

Answer PermissionAnswers::answer(const std::string& origin, const std::vector<std::string>& keys) const {
  if (keys.empty()) return Answer::Ask;
  const json answers = read_answers(file_);
  const auto site = answers.find(origin);
  if (site == answers.end() || !site->is_object()) return Answer::Ask;
  bool all_allowed = true;
  for (const auto& key : keys) {
    const auto kept = site->find(key);
    if (kept == site->end() || !kept->is_boolean()) {
      all_allowed = false;
      continue;
    }
    if (!kept->get<bool>()) return Answer::Block;
  }
  return all_allowed ? Answer::Allow : Answer::Ask;
}

bool PermissionAnswers::remember(const std::string& origin, const std::vector<std::string>& keys,
                                 bool allowed) const {
  json answers = read_answers(file_);
  if (!answers[origin].is_object()) answers[origin] = json::object();
  for (const auto& key : keys) answers[origin][key] = allowed;
  // A new file renamed over the old one: a crash half way leaves the old answers, never half a file.
  std::error_code error;
  std::filesystem::create_directories(file_.parent_path(), error);
  const std::filesystem::path partial = file_.string() + ".partial-" + std::to_string(getpid());
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << answers.dump(2) << '\n';
    out.flush();
    if (!out) {
      std::filesystem::remove(partial, error);
      return false;
    }
  }
  std::filesystem::rename(partial, file_, error);
  if (error) std::filesystem::remove(partial, error);
  return !error;
}

}  // namespace ferroway::integration
