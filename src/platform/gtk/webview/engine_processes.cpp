#include "platform/gtk/webview/engine_processes.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace ferroway::platform::gtk {

namespace {

struct ProcessStat {
  std::string name;  // the kernel's command name, at most 15 characters
  char state = '?';
  pid_t parent = 0;
};

// /proc/<pid>/stat is "pid (name) state ppid ..."; the name may hold spaces and parentheses.
bool read_stat(pid_t pid, ProcessStat& out) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream text;
  text << in.rdbuf();
  const std::string stat = text.str();
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  out.name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 1));
  rest >> out.state >> out.parent;
  return static_cast<bool>(rest);
}

}  // namespace

std::vector<pid_t> engine_processes() {
  std::multimap<pid_t, std::pair<pid_t, std::string>> children;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
      ProcessStat stat;
      if (pid > 0 && read_stat(pid, stat)) children.emplace(stat.parent, std::make_pair(pid, stat.name));
    }
    closedir(proc);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> todo = {getpid()};
  while (!todo.empty()) {
    const pid_t parent = todo.back();
    todo.pop_back();
    const auto [begin, end] = children.equal_range(parent);
    for (auto it = begin; it != end; ++it) {
      const auto& [pid, name] = it->second;
      if (name.starts_with("WebKit")) found.push_back(pid);
      todo.push_back(pid);
    }
  }
  return found;
}

bool process_ended(pid_t pid) {
  ProcessStat stat;
  return !read_stat(pid, stat) || stat.state == 'Z' || stat.state == 'X';
}

}  // namespace ferroway::platform::gtk
