#include "platform/gtk/desktop/xdg_scheme_registrar.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "integration/os/program_paths.h"

namespace ferroway::platform::gtk {

namespace {

constexpr const char* kEntryGroup = "Desktop Entry";
constexpr const char* kDefaultGroup = "Default Applications";
constexpr const char* kAddedGroup = "Added Associations";

std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

std::string mime_type(const std::string& scheme) {
  return "x-scheme-handler/" + scheme;
}

// An Exec argument: always quoted; inside the quotes the characters the desktop entry format
// reserves are escaped, and "%" is doubled so it is not read as a field code.
std::string exec_argument(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return out + "\"";
}

std::vector<std::string> read_list(GKeyFile* file, const char* group, const std::string& key) {
  std::vector<std::string> items;
  gsize length = 0;
  gchar** list = g_key_file_get_string_list(file, group, key.c_str(), &length, nullptr);
  for (gsize i = 0; i < length; ++i) items.emplace_back(list[i]);
  g_strfreev(list);
  return items;
}

void write_list(GKeyFile* file, const char* group, const std::string& key,
                const std::vector<std::string>& items) {
  if (items.empty()) {
    g_key_file_remove_key(file, group, key.c_str(), nullptr);
    return;
  }
  std::vector<const gchar*> raw;
  for (const auto& item : items) raw.push_back(item.c_str());
  g_key_file_set_string_list(file, group, key.c_str(), raw.data(), raw.size());
}

// Loads path when it exists (keeping its comments); a missing file is an empty one.
Result<GKeyFile*> load(const std::string& path) {
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  if (!g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_KEEP_COMMENTS, &error)) {
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      g_key_file_free(file);
      return Error{path + ": " + take_error(error)};
    }
    g_clear_error(&error);
  }
  return file;
}

// Where path's symbolic links end: a file kept elsewhere (a user's dotfiles) is edited there, and the
// link stays.
std::string through_links(std::string path) {
  for (int hops = 0; hops < 40 && g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK); ++hops) {
    g_autofree gchar* target = g_file_read_link(path.c_str(), nullptr);
    if (!target) break;
    if (g_path_is_absolute(target)) {
      path = target;
    } else {
      g_autofree gchar* folder = g_path_get_dirname(path.c_str());
      path = std::string(folder) + "/" + target;
    }
  }
  return path;
}

// Saves by replacing the file at the end of path's links, so a reader never sees half a file.
Result<void> save(GKeyFile* file, const std::string& link) {
  const std::string path = through_links(link);
  g_autofree gchar* folder = g_path_get_dirname(path.c_str());
  if (g_mkdir_with_parents(folder, 0700) != 0)
    return Error{std::string(folder) + ": cannot create the folder"};
  GError* error = nullptr;
  const bool saved = g_key_file_save_to_file(file, path.c_str(), &error);
  if (!saved) return Error{path + ": " + take_error(error)};
  return {};
}

// The program an Exec line starts: its first word unquoted as the desktop entry format quotes it
// (the key file has already undone its own escapes), with the field code "%%" read back as "%".
std::optional<std::string> exec_program(const gchar* exec) {
  gchar** words = nullptr;
  if (!exec || !g_shell_parse_argv(exec, nullptr, &words, nullptr)) return std::nullopt;
  std::string quoted = words[0] ? words[0] : "";
  g_strfreev(words);
  std::string program;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    program += quoted[i];
    if (quoted[i] == '%' && i + 1 < quoted.size() && quoted[i + 1] == '%') ++i;
  }
  return program;
}

// Whether entry starts program. A bare name is looked up on PATH, as the desktop does: the installed
// entry names "ferroway", found as /usr/bin/ferroway.
bool runs_program(GKeyFile* entry, const std::string& program) {
  g_autofree gchar* exec = g_key_file_get_string(entry, kEntryGroup, "Exec", nullptr);
  auto word = exec_program(exec);
  if (!word || word->empty()) return false;
  if (word->find('/') == std::string::npos) {
    g_autofree gchar* found = g_find_program_in_path(word->c_str());
    if (!found) return false;
    word = found;
  }
  if (*word == program) return true;
  std::error_code error;
  return std::filesystem::equivalent(*word, program, error);
}

// The desktop file of type's default handler, looked up as the MIME applications specification says:
// the first installed entry listed under [Default Applications] in the user's, then the system's
// mimeapps.list files. GIO answers the same from a cache it refreshes when it notices files change,
// which can be seconds after this process changed them; reading the files answers at once.
std::optional<std::string> default_handler_file(const std::string& type) {
  std::vector<std::string> lists = {std::string(g_get_user_config_dir()) + "/mimeapps.list"};
  for (const gchar* const* dir = g_get_system_config_dirs(); *dir; ++dir) {
    lists.push_back(std::string(*dir) + "/mimeapps.list");
  }
  std::vector<std::string> application_dirs = {std::string(g_get_user_data_dir()) + "/applications"};
  for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir) {
    application_dirs.push_back(std::string(*dir) + "/applications");
  }
  for (const auto& dir : application_dirs) lists.push_back(dir + "/mimeapps.list");

  for (const auto& list : lists) {
    GKeyFile* file = g_key_file_new();
    const bool loaded = g_key_file_load_from_file(file, list.c_str(), G_KEY_FILE_NONE, nullptr);
    const auto ids = loaded ? read_list(file, kDefaultGroup, type) : std::vector<std::string>{};
    g_key_file_free(file);
    for (const auto& id : ids) {
      for (const auto& dir : application_dirs) {
        const std::string path = dir + "/" + id;
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) return path;
      }
    }
  }
  return std::nullopt;
}

class XdgSchemeRegistrar final : public integration::SchemeRegistrar {
 public:
  XdgSchemeRegistrar(const std::string& app_id, std::string name,
                     std::function<Result<std::string>()> program_path)
      : installed_id_(app_id + ".desktop"),
        desktop_id_(app_id + ".LinkHandler.desktop"),
        lock_file_(std::string(g_get_user_runtime_dir()) + "/" + app_id + ".scheme-registration.lock"),
        name_(std::move(name)),
        program_path_(std::move(program_path)) {}

  Result<void> register_scheme(const std::string& scheme) override {
    auto program = program_path_();
    if (!program) return program.error();
    auto lock = lock_registration();
    if (!lock) return lock.error();
    // The installed entry already opens the scheme with this program: it only becomes the default.
    if (installed_entry_handles(scheme, *program)) return make_default(scheme, installed_id_);

    // Else the registrar's own entry: this program, handed the link as its one argument.
    auto entry = load(desktop_file());
    if (!entry) return entry.error();
    g_key_file_set_string(*entry, kEntryGroup, "Type", "Application");
    g_key_file_set_string(*entry, kEntryGroup, "Name", name_.c_str());
    g_key_file_set_string(*entry, kEntryGroup, "Exec", (exec_argument(*program) + " %u").c_str());
    g_key_file_set_boolean(*entry, kEntryGroup, "NoDisplay", TRUE);
    g_key_file_set_boolean(*entry, kEntryGroup, "Terminal", FALSE);
    auto types = read_list(*entry, kEntryGroup, "MimeType");
    if (std::find(types.begin(), types.end(), mime_type(scheme)) == types.end())
      types.push_back(mime_type(scheme));
    write_list(*entry, kEntryGroup, "MimeType", types);
    auto saved = save(*entry, desktop_file());
    g_key_file_free(*entry);
    if (!saved) return saved;
    return make_default(scheme, desktop_id_);
  }

  Result<void> unregister_scheme(const std::string& scheme) override {
    auto lock = lock_registration();
    if (!lock) return lock.error();
    // The scheme leaves the entry; an entry with no scheme left goes.
    if (g_file_test(desktop_file().c_str(), G_FILE_TEST_EXISTS)) {
      auto entry = load(desktop_file());
      if (!entry) return entry.error();
      auto types = read_list(*entry, kEntryGroup, "MimeType");
      std::erase(types, mime_type(scheme));
      write_list(*entry, kEntryGroup, "MimeType", types);
      Result<void> done;
      if (types.empty()) {
        if (g_unlink(desktop_file().c_str()) != 0) done = Error{desktop_file() + ": cannot remove the file"};
      } else {
        done = save(*entry, desktop_file());
      }
      g_key_file_free(*entry);
      if (!done) return done;
    }
    // Only the shell's entries leave the associations: another program's default stays.
    if (!g_file_test(mimeapps_file().c_str(), G_FILE_TEST_EXISTS)) return {};
    auto defaults = load(mimeapps_file());
    if (!defaults) return defaults.error();
    bool changed = false;
    for (const char* group : {kDefaultGroup, kAddedGroup}) {
      auto ids = read_list(*defaults, group, mime_type(scheme));
      if (std::erase(ids, desktop_id_) + std::erase(ids, installed_id_) == 0) continue;
      write_list(*defaults, group, mime_type(scheme), ids);
      changed = true;
    }
    Result<void> saved;
    if (changed) saved = save(*defaults, mimeapps_file());
    g_key_file_free(*defaults);
    return saved;
  }

  Result<bool> is_registered(const std::string& scheme) override {
    auto program = program_path_();
    if (!program) return program.error();
    const auto handler = default_handler_file(mime_type(scheme));
    if (!handler) return false;
    // The handler's command names this program.
    GKeyFile* entry = g_key_file_new();
    const bool ours = g_key_file_load_from_file(entry, handler->c_str(), G_KEY_FILE_NONE, nullptr) &&
                      runs_program(entry, *program);
    g_key_file_free(entry);
    return ours;
  }

 private:
  // The read-modify-write of the registrar's files is one at a time, across threads and across
  // copies of the shell: each takes an exclusive lock on a file of its own, held until the lock's
  // descriptor closes.
  struct Lock {
    explicit Lock(int fd) : fd(fd) {}
    Lock(Lock&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
      if (fd >= 0) close(fd);
    }
    int fd;
  };

  Result<Lock> lock_registration() const {
    g_autofree gchar* folder = g_path_get_dirname(lock_file_.c_str());
    g_mkdir_with_parents(folder, 0700);
    Lock lock(open(lock_file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (lock.fd < 0) return Error{lock_file_ + ": " + g_strerror(errno)};
    while (flock(lock.fd, LOCK_EX) != 0) {
      if (errno != EINTR) return Error{lock_file_ + ": " + g_strerror(errno)};
    }
    return lock;
  }

  // Whether the entry the desktop finds under the installed desktop ID (the user's applications
  // folder first, then the system's) opens scheme with program.
  bool installed_entry_handles(const std::string& scheme, const std::string& program) const {
    std::vector<std::string> dirs = {g_get_user_data_dir()};
    for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir) dirs.emplace_back(*dir);
    for (const auto& dir : dirs) {
      const std::string path = dir + "/applications/" + installed_id_;
      if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) continue;
      GKeyFile* entry = g_key_file_new();
      bool handles = false;
      if (g_key_file_load_from_file(entry, path.c_str(), G_KEY_FILE_NONE, nullptr) &&
          !g_key_file_get_boolean(entry, kEntryGroup, "Hidden", nullptr)) {
        const auto types = read_list(entry, kEntryGroup, "MimeType");
        handles = std::find(types.begin(), types.end(), mime_type(scheme)) != types.end() &&
                  runs_program(entry, program);
      }
      g_key_file_free(entry);
      return handles;
    }
    return false;
  }

  // The user's default for the scheme, listed first among the added associations too.
  Result<void> make_default(const std::string& scheme, const std::string& id) const {
    auto defaults = load(mimeapps_file());
    if (!defaults) return defaults.error();
    write_list(*defaults, kDefaultGroup, mime_type(scheme), {id});
    auto added = read_list(*defaults, kAddedGroup, mime_type(scheme));
    std::erase(added, id);
    added.insert(added.begin(), id);
    write_list(*defaults, kAddedGroup, mime_type(scheme), added);
    auto saved = save(*defaults, mimeapps_file());
    g_key_file_free(*defaults);
    return saved;
  }

  std::string desktop_file() const {
    return std::string(g_get_user_data_dir()) + "/applications/" + desktop_id_;
  }
  std::string mimeapps_file() const { return std::string(g_get_user_config_dir()) + "/mimeapps.list"; }

  std::string installed_id_;
  std::string desktop_id_;
  std::string lock_file_;
  std::string name_;
  std::function<Result<std::string>()> program_path_;
};

}  // namespace

std::shared_ptr<integration::SchemeRegistrar> make_xdg_scheme_registrar(
    std::string app_id, std::string name, std::function<Result<std::string>()> program_path) {
  return std::make_shared<XdgSchemeRegistrar>(app_id, std::move(name), std::move(program_path));
}

Result<std::string> running_program_path() {
  GError* error = nullptr;
  gchar* path = g_file_read_link("/proc/self/exe", &error);
  if (!path) return Error{take_error(error)};
  // The shell behind a front program registers the front, which hands a link over without a full start.
  std::string text = integration::desktop_program_for(path).string();
  g_free(path);
  return text;
}

}  // namespace ferroway::platform::gtk
