// Build step: resolves a capability against the permission vocabulary (conf/permissions/*.json) into the
// page-command permission table and writes it, with the vocabulary itself, as C++ source.
//
//   gen_permissions CONF_DIR CAPABILITY OUTPUT.cpp
//
// Vocabulary file, one per service: {"service": name in command names (absent for "core"), "prefix":
// name in permission identifiers, "commands": [...], "permissions": [extra permissions], "default":
// [members of the default set]}. Every command gets "allow-" and "deny-" permissions, "_" written as
// "-". Extra permissions: {"identifier", "commands": {"allow": [...], "deny": [...]}, "scope": {"allow":
// [...], "deny": [...]}}. Set members are local names or fully qualified ones ("core:app:default").
//
// Capability (CONF_DIR/capabilities/NAME.json): {"identifier", "windows", "webviews", "local" (default
// true), "remote": {"urls": [...]}, "permissions": [identifier, or {"identifier", "allow", "deny"}]}.
// A permission that grants commands and carries a scope (its own or the entry's) gets a numbered command
// scope; one that grants no command adds its scope to its service's scope.
//
// Output is a pure function of the input files: maps are ordered and nothing depends on the clock or on
// the directory listing order.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Permission {
  std::string prefix;   // "core:window"
  std::string service;  // "window"
  std::string id;       // "allow-show"
  std::vector<std::string> allow, deny;
  json scope_allow = json::array(), scope_deny = json::array();
};

struct Set {
  std::string prefix;
  std::string id;
  std::vector<std::string> members;  // fully qualified
};

struct Grant {
  bool local = true;
  std::string url_pattern;
  std::vector<std::string> windows, webviews;
  unsigned scope = 0;  // 0: none
};

struct Scope {
  json allow = json::array(), deny = json::array();
};

struct Vocabulary {
  std::map<std::string, Permission> permissions;  // by qualified identifier
  std::map<std::string, Set> sets;
};

[[noreturn]] void fail(const std::string& message) {
  throw std::runtime_error(message);
}

json read_json(const fs::path& path) {
  std::ifstream in(path);
  if (!in) fail("cannot read " + path.string());
  try {
    return json::parse(in);
  } catch (const json::exception& e) {
    fail(path.string() + ": " + e.what());
  }
}

std::string dashed(std::string s) {
  std::replace(s.begin(), s.end(), '_', '-');
  return s;
}

std::vector<std::string> strings(const json& j) {
  std::vector<std::string> out;
  if (!j.is_null()) {
    for (const auto& v : j) out.push_back(v.get<std::string>());
  }
  return out;
}

void add_permission(Vocabulary& v, Permission p) {
  const std::string key = p.prefix + ":" + p.id;
  if (!v.permissions.emplace(key, std::move(p)).second) fail("duplicate permission " + key);
}

Vocabulary load_vocabulary(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".json") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  Vocabulary v;
  for (const auto& file : files) {
    const json j = read_json(file);
    const std::string prefix = j.at("prefix").get<std::string>();
    const std::string service = j.value("service", "");
    for (const auto& c : strings(j.value("commands", json::array()))) {
      add_permission(v, {prefix, service, "allow-" + dashed(c), {c}, {}});
      add_permission(v, {prefix, service, "deny-" + dashed(c), {}, {c}});
    }
    for (const auto& e : j.value("permissions", json::array())) {
      Permission p{prefix, service, e.at("identifier").get<std::string>(), {}, {}};
      if (e.contains("commands")) {
        p.allow = strings(e["commands"].value("allow", json::array()));
        p.deny = strings(e["commands"].value("deny", json::array()));
      }
      if (e.contains("scope")) {
        p.scope_allow = e["scope"].value("allow", json::array());
        p.scope_deny = e["scope"].value("deny", json::array());
      }
      add_permission(v, std::move(p));
    }
    Set set{prefix, "default", {}};
    for (const auto& m : strings(j.value("default", json::array()))) {
      set.members.push_back(m.find(':') == std::string::npos ? prefix + ":" + m : m);
    }
    if (!v.sets.emplace(prefix + ":default", std::move(set)).second)
      fail("duplicate set " + prefix + ":default");
  }
  // Every set member must name something known.
  for (const auto& [key, set] : v.sets) {
    for (const auto& m : set.members) {
      if (!v.permissions.count(m) && !v.sets.count(m)) fail("set " + key + " names unknown " + m);
    }
  }
  return v;
}

struct Table {
  std::map<std::string, std::vector<Grant>> allowed, denied;
  std::map<unsigned, Scope> command_scopes;
  std::map<std::string, Scope> service_scopes;
};

void append_all(json& to, const json& from) {
  for (const auto& v : from) to.push_back(v);
}

// Expands a set (recursively) or a permission into the permissions it stands for, in order.
void expand(const Vocabulary& v, const std::string& id, std::vector<const Permission*>& out,
            std::set<std::string>& visiting) {
  if (const auto p = v.permissions.find(id); p != v.permissions.end()) {
    out.push_back(&p->second);
    return;
  }
  const auto s = v.sets.find(id);
  if (s == v.sets.end()) fail("unknown permission " + id);
  if (!visiting.insert(id).second) fail("permission set cycle at " + id);
  for (const auto& m : s->second.members) expand(v, m, out, visiting);
  visiting.erase(id);
}

Table resolve(const Vocabulary& v, const json& cap) {
  Table t;
  const auto windows = strings(cap.value("windows", json::array()));
  const auto webviews = strings(cap.value("webviews", json::array()));
  std::vector<Grant> base;
  if (cap.value("local", true)) base.push_back({true, "", windows, webviews, 0});
  if (cap.contains("remote")) {
    for (const auto& u : strings(cap["remote"].value("urls", json::array()))) {
      base.push_back({false, u, windows, webviews, 0});
    }
  }
  unsigned next_scope = 1;
  for (const auto& entry : cap.at("permissions")) {
    const bool inline_form = entry.is_object();
    const std::string id = inline_form ? entry.at("identifier").get<std::string>() : entry.get<std::string>();
    const json extra_allow = inline_form ? entry.value("allow", json::array()) : json::array();
    const json extra_deny = inline_form ? entry.value("deny", json::array()) : json::array();
    std::vector<const Permission*> perms;
    std::set<std::string> visiting;
    expand(v, id, perms, visiting);
    for (const Permission* p : perms) {
      Scope scope;
      append_all(scope.allow, p->scope_allow);
      append_all(scope.allow, extra_allow);
      append_all(scope.deny, p->scope_deny);
      append_all(scope.deny, extra_deny);
      const bool has_scope = !scope.allow.empty() || !scope.deny.empty();
      if (p->allow.empty() && p->deny.empty()) {
        if (has_scope) {
          Scope& s = t.service_scopes[p->service];
          append_all(s.allow, scope.allow);
          append_all(s.deny, scope.deny);
        }
        continue;
      }
      unsigned number = 0;
      if (has_scope) {
        number = next_scope++;
        t.command_scopes[number] = scope;
      }
      auto add = [&](std::map<std::string, std::vector<Grant>>& into, const std::string& command) {
        for (Grant g : base) {
          g.scope = number;
          into["plugin:" + p->service + "|" + command].push_back(std::move(g));
        }
      };
      for (const auto& c : p->allow) add(t.allowed, c);
      for (const auto& c : p->deny) add(t.denied, c);
    }
  }
  return t;
}

// ---- writing C++ ----

std::string quoted(const std::string& s) {
  return json(s).dump();
}  // a valid C++ literal for these texts

std::string raw(const std::string& s) {
  if (s.find(")fwjson\"") != std::string::npos) fail("JSON text clashes with the raw-string delimiter");
  return "R\"fwjson(" + s + ")fwjson\"";
}

std::string string_list(const std::vector<std::string>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + quoted(items[i]);
  return out + "}";
}

void write_grants(std::ostream& o, const char* member, const std::map<std::string, std::vector<Grant>>& m) {
  for (const auto& [command, grants] : m) {
    o << "  t." << member << ".emplace(" << quoted(command) << ", std::vector<Grant>{\n";
    for (const auto& g : grants) {
      o << "    Grant{OriginCondition{OriginKind::" << (g.local ? "local" : "remote") << ", "
        << quoted(g.url_pattern) << "}, " << string_list(g.windows) << ", " << string_list(g.webviews) << ", "
        << (g.scope ? "std::optional<std::uint32_t>{" + std::to_string(g.scope) + "}" : "std::nullopt")
        << "},\n";
    }
    o << "  });\n";
  }
}

void write_values(std::ostream& o, const json& values) {
  o << "{";
  for (size_t i = 0; i < values.size(); ++i)
    o << (i ? ", " : "") << "json::parse(" << raw(values[i].dump()) << ")";
  o << "}";
}

void write_scope(std::ostream& o, const Scope& s) {
  o << "ScopeLists{";
  write_values(o, s.allow);
  o << ", ";
  write_values(o, s.deny);
  o << "}";
}

void write_source(std::ostream& o, const Vocabulary& v, const Table& t, const std::string& capability) {
  o << "// Generated by gen_permissions from conf/ (capability \"" << capability << "\"). Do not edit.\n"
    << "#include <cstdint>\n#include <optional>\n#include <span>\n#include <string_view>\n#include "
       "<vector>\n\n"
    << "#include \"config/permissions/permission_table.h\"\n#include \"config/permissions/vocabulary.h\"\n\n"
    << "namespace ferroway::config {\nnamespace {\n\nusing nlohmann::json;\n\n"
    << "PermissionTable make_table() {\n  PermissionTable t;\n";
  write_grants(o, "allowed", t.allowed);
  write_grants(o, "denied", t.denied);
  for (const auto& [number, scope] : t.command_scopes) {
    o << "  t.command_scopes.emplace(" << number << "u, ";
    write_scope(o, scope);
    o << ");\n";
  }
  for (const auto& [service, scope] : t.service_scopes) {
    o << "  t.service_scopes.emplace(" << quoted(service) << ", ";
    write_scope(o, scope);
    o << ");\n";
  }
  o << "  return t;\n}\n\n";

  // The vocabulary: one array of names per non-empty list, then the records that point at them.
  size_t n = 0;
  auto emit_list = [&](const std::vector<std::string>& items) -> std::string {
    if (items.empty()) return "{}";
    const std::string name = "kList" + std::to_string(n++);
    o << "constexpr std::string_view " << name << "[] = " << string_list(items) << ";\n";
    return name;
  };
  std::map<std::string, std::pair<std::string, std::string>> lists;
  for (const auto& [key, p] : v.permissions) lists[key] = {emit_list(p.allow), emit_list(p.deny)};
  std::map<std::string, std::string> set_lists;
  for (const auto& [key, s] : v.sets) set_lists[key] = emit_list(s.members);
  o << "\nconstexpr VocabularyPermission kPermissions[] = {\n";
  for (const auto& [key, p] : v.permissions) {
    o << "    {" << quoted(p.prefix) << ", " << quoted(p.service) << ", " << quoted(p.id) << ", "
      << lists[key].first << ", " << lists[key].second << ", " << raw(p.scope_allow.dump()) << ", "
      << raw(p.scope_deny.dump()) << "},\n";
  }
  o << "};\n\nconstexpr VocabularySet kSets[] = {\n";
  for (const auto& [key, s] : v.sets) {
    o << "    {" << quoted(s.prefix) << ", " << quoted(s.id) << ", " << set_lists[key] << "},\n";
  }
  o << "};\n\n}  // namespace\n\n"
    << "const PermissionTable& builtin_permission_table() {\n"
    << "  static const PermissionTable table = make_table();\n  return table;\n}\n\n"
    << "std::span<const VocabularyPermission> permission_vocabulary() { return kPermissions; }\n"
    << "std::span<const VocabularySet> permission_sets() { return kSets; }\n\n"
    << "}  // namespace ferroway::config\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: gen_permissions CONF_DIR CAPABILITY OUTPUT.cpp\n";
    return 2;
  }
  try {
    const fs::path conf = argv[1];
    const std::string capability = argv[2];
    const Vocabulary vocabulary = load_vocabulary(conf / "permissions");
    const json cap = read_json(conf / "capabilities" / (capability + ".json"));
    if (cap.at("identifier").get<std::string>() != capability)
      fail("capability file names another identifier");
    const Table table = resolve(vocabulary, cap);
    std::ostringstream source;
    write_source(source, vocabulary, table, capability);
    std::ofstream out(argv[3], std::ios::binary);
    out << source.str();
    if (!out.flush()) fail(std::string("cannot write ") + argv[3]);
  } catch (const std::exception& e) {
    std::cerr << "gen_permissions: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
