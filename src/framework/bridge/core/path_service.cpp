/*
 * Builds the "path" service, which computes path strings for pages. resolve_directory starts from
 * a named base directory and keeps the result below it, resolve starts from the process's working
 * directory, and the others work on the given text alone. Results are mostly normalised lexically,
 * so the paths need not exist and symbolic links are not followed. A path without the requested
 * part, such as a parent or an extension, gives an error value.
 */
#include <cstdlib>
#include <filesystem>
#include <map>

#include "framework/bridge/args.h"
#include "framework/bridge/core/core_services.h"

namespace ferroway::framework::bridge {
namespace {

namespace fs = std::filesystem;

// Accepts only absolute values: an unset, empty or relative variable gives the fallback, in line
// with the XDG rule that relative paths are ignored.
std::string env_or(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value == '/' ? std::string(value) : fallback;
}

// The directories a page may ask for, by name; the XDG base and user directories on Linux, read at
// the call so a test can point them elsewhere.
std::optional<std::string> base_directory(std::string_view name, const std::string& identifier) {
  // Later entries build on these four values. With HOME=/home/u, XDG_DATA_HOME unset and
  // identifier "org.x", "appLog" is /home/u/.local/share/org.x/logs; with XDG_DATA_HOME=/d it is
  // /d/org.x/logs. If HOME falls back to "/", the doubled slash is collapsed when
  // resolve_directory normalises the result.
  const std::string home = env_or("HOME", "/");
  const std::string config = env_or("XDG_CONFIG_HOME", home + "/.config");
  const std::string data = env_or("XDG_DATA_HOME", home + "/.local/share");
  const std::string cache = env_or("XDG_CACHE_HOME", home + "/.cache");
  const std::map<std::string_view, std::string> table = {
      {"home", home},
      {"config", config},
      {"data", data},
      {"localData", data},
      {"cache", cache},
      {"temp", fs::temp_directory_path().string()},
      {"audio", env_or("XDG_MUSIC_DIR", home + "/Music")},
      {"desktop", env_or("XDG_DESKTOP_DIR", home + "/Desktop")},
      {"document", env_or("XDG_DOCUMENTS_DIR", home + "/Documents")},
      {"download", env_or("XDG_DOWNLOAD_DIR", home + "/Downloads")},
      {"picture", env_or("XDG_PICTURES_DIR", home + "/Pictures")},
      {"public", env_or("XDG_PUBLICSHARE_DIR", home + "/Public")},
      {"template", env_or("XDG_TEMPLATES_DIR", home + "/Templates")},
      {"video", env_or("XDG_VIDEOS_DIR", home + "/Videos")},
      {"appConfig", config + "/" + identifier},
      {"appData", data + "/" + identifier},
      {"appLocalData", data + "/" + identifier},
      {"appCache", cache + "/" + identifier},
      {"appLog", data + "/" + identifier + "/logs"},
  };
  const auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::string text_of(const fs::path& path) {
  return path.string();
}

// Wraps the commands that take a single "path" argument. The command name is used when reading
// that argument, and the lambda owns it because it outlives this call.
CommandFn one_path(std::string command, std::function<CommandResult(const fs::path&)> answer) {
  return [command = std::move(command), answer = std::move(answer)](const nlohmann::json& args,
                                                                    CommandContext&) -> CommandResult {
    auto path = args::required<std::string>(args, "path", command);
    if (!path) return path.error();
    return answer(fs::path(*path));
  };
}

}  // namespace

Service make_path_service(std::string identifier) {
  Service service;
  service.name = "path";
  auto& c = service.commands;
  c["resolve_directory"] = [identifier](const nlohmann::json& args, CommandContext&) -> CommandResult {
    auto directory = args::required<std::string>(args, "directory", "resolve_directory");
    if (!directory) return directory.error();
    auto sub = args::optional<std::string>(args, "path", "resolve_directory");
    if (!sub) return sub.error();
    auto base = base_directory(*directory, identifier);
    if (!base) return Error{"unknown directory " + *directory};
    fs::path result(*base);
    if (*sub) {
      // Appending an absolute path with /= would replace the base directory altogether, so it has
      // to be refused before the append below.
      const fs::path relative(**sub);
      // Only paths below the directory: an absolute or climbing path is refused.
      if (relative.is_absolute()) return Error{"path must be relative"};
      // Normalising first leaves ".." only where the path really climbs out: "a/../b" becomes "b"
      // and passes, while "a/../../b" becomes "../b" and is refused.
      for (const auto& part : relative.lexically_normal()) {
        if (part == "..") return Error{"path must not leave the directory"};
      }
      result /= relative;
    }
    return nlohmann::json(text_of(result.lexically_normal()));
  };
  c["resolve"] = [](const nlohmann::json& args, CommandContext&) -> CommandResult {
    auto paths = args::required<std::vector<std::string>>(args, "paths", "resolve");
    if (!paths) return paths.error();
    // With the working directory /home/u, ["a", "../b"] gives /home/u/b; an empty list gives the
    // working directory itself.
    fs::path result = fs::current_path();
    for (const auto& p : *paths) result /= p;  // an absolute part starts over
    return nlohmann::json(text_of(result.lexically_normal()));
  };
  c["join"] = [](const nlohmann::json& args, CommandContext&) -> CommandResult {
    auto paths = args::required<std::vector<std::string>>(args, "paths", "join");
    if (!paths) return paths.error();
    fs::path result;
    // As in resolve, an absolute part discards what came before it: ["a", "/b"] gives "/b".
    // Nothing is put in front, so relative input stays relative.
    for (const auto& p : *paths) result /= p;
    const std::string text = text_of(result.lexically_normal());
    // Normalising an empty path leaves it empty, so "." stands for it; "a/.." already normalises
    // to ".".
    return nlohmann::json(text.empty() ? std::string(".") : text);
  };
  c["normalize"] = one_path("normalize", [](const fs::path& p) -> CommandResult {
    const std::string text = text_of(p.lexically_normal());
    return nlohmann::json(text.empty() ? std::string(".") : text);
  });
  c["dirname"] = one_path("dirname", [](const fs::path& p) -> CommandResult {
    // A trailing slash leaves an empty file name, so it is stripped first: "/a/b/" becomes "/a/b"
    // and answers "/a". The root is its own parent and a bare "a" has none, so both are errors.
    fs::path trimmed = p.has_filename() ? p : p.parent_path();
    if (!trimmed.has_parent_path() || trimmed.parent_path() == trimmed) return Error{"path has no parent"};
    return nlohmann::json(text_of(trimmed.parent_path()));
  });
  c["extname"] = one_path("extname", [](const fs::path& p) -> CommandResult {
    // Only the last extension counts, without its dot: "a.tar.gz" gives "gz". A leading dot does
    // not start an extension, so ".bashrc" is an error, while "a." gives an empty string.
    const auto ext = p.filename().extension().string();
    if (ext.empty()) return Error{"path has no extension"};
    return nlohmann::json(ext.substr(1));
  });
  c["basename"] = [](const nlohmann::json& args, CommandContext&) -> CommandResult {
    auto path = args::required<std::string>(args, "path", "basename");
    if (!path) return path.error();
    auto ext = args::optional<std::string>(args, "ext", "basename");
    if (!ext) return ext.error();
    fs::path p(*path);
    std::string name = (p.has_filename() ? p : p.parent_path()).filename().string();
    if (name.empty()) return Error{"path has no file name"};
    // The suffix is compared as plain text, dot included: "b.txt" with ".txt" gives "b", with
    // "txt" it gives "b.". The name must be longer than the suffix, so a file called ".txt" keeps
    // its name instead of becoming empty.
    if (*ext && name.size() > (*ext)->size() && name.ends_with(**ext))
      name.resize(name.size() - (*ext)->size());
    return nlohmann::json(name);
  };
  c["is_absolute"] = one_path(
      "is_absolute", [](const fs::path& p) -> CommandResult { return nlohmann::json(p.is_absolute()); });
  return service;
}

}  // namespace ferroway::framework::bridge
