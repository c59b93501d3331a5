#pragma once

// The user's answers to a site's permission prompts, kept per origin in one small JSON file in the
// browsing-data folder, so they outlive the run and go wherever that folder goes. The file is read at
// every question (windows share it, and it is tiny) and replaced whole on every answer.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ferroway::integration {

// What a site may ask for that the user answers and the shell remembers.
enum class Permission { Location, Camera, Microphone, Screen, Clipboard };

// The name an answer is kept under.
const char* permission_key(Permission permission);

// The origin a prompt names and an answer is kept for: that of an http or https page. Nothing for
// any other page (the shell's local pages, about:blank, data:), which is never asked about.
std::optional<std::string> askable_origin(const std::string& page_url);

enum class Answer { Allow, Block, Ask };

class PermissionAnswers {
 public:
  explicit PermissionAnswers(std::filesystem::path file) : file_(std::move(file)) {}

  // Allow when every key is allowed, Block when any is blocked, else Ask. An unreadable or damaged
  // file holds no answers.
  Answer answer(const std::string& origin, const std::vector<std::string>& keys) const;

  // Keeps the answer for every key; whether the file was written.
  bool remember(const std::string& origin, const std::vector<std::string>& keys, bool allowed) const;

 private:
  std::filesystem::path file_;
};

// The file the answers are kept in, inside the browsing-data folder.
inline std::filesystem::path permission_answers_file(const std::filesystem::path& data_directory) {
  return data_directory / "permissions.json";
}

}  // namespace ferroway::integration
