/*
 * Reads the updater's section of the configuration into UpdateSettings and holds the URL parser
 * that the manifest reader shares. Endpoints, key, Windows options and transport switches are read
 * in that order, and the first one that does not fit ends the reading with a text naming the
 * problem. The https rule comes last because it needs both the endpoints and the switch that lifts
 * it.
 */
#include "integration/updater/update_settings.h"

#include "integration/updater/update_texts.h"

namespace ferroway::integration::updater {
namespace {

using nlohmann::json;

// Words a value for an error text: true becomes "boolean `true`", while arrays and objects are
// named by kind alone, without their content.
std::string describe_type(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::string:
      return "string " + value.dump();
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Error invalid_type(const json& value, std::string_view expected) {
  return Error{"invalid type: " + describe_type(value) + ", expected " + std::string(expected)};
}

// A key given under its name or its alias; both at once is a duplicate.
Result<const json*> find_aliased(const json& object, const char* name, const char* alias) {
  // Presence alone counts, so a null under one name and true under the other is still a duplicate.
  // The pointer returned leads into object, which must outlive it.
  const auto a = object.find(name);
  const auto b = object.find(alias);
  if (a != object.end() && b != object.end()) return Error{texts::duplicate_field(name)};
  if (a != object.end()) return &*a;
  if (b != object.end()) return &*b;
  // A null pointer is a success meaning that neither key was given, distinct from the error above.
  return static_cast<const json*>(nullptr);
}

Result<bool> read_switch(const json& object, const char* name, const char* alias) {
  auto found = find_aliased(object, name, alias);
  if (!found) return found.error();
  // An absent or null switch is off, so each relaxation has to be asked for with an explicit true.
  if (*found == nullptr || (*found)->is_null()) return false;
  if (!(*found)->is_boolean()) return invalid_type(**found, "a boolean");
  return (*found)->get<bool>();
}

// Null is refused like any other non-array, so callers for whom null means absent test for it
// first. One item that is not a string fails the whole list.
Result<std::vector<std::string>> read_strings(const json& value) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) return invalid_type(item, "a string");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<WindowsSettings> read_windows(const json& value) {
  WindowsSettings windows;
  // Null gives the defaults, which is why the caller passes "windows" on without a null test of
  // its own.
  if (value.is_null()) return windows;
  if (!value.is_object()) return invalid_type(value, "struct WindowsConfig");
  // An absent or null mode leaves the default of WindowsSettings in place; an unknown name is an
  // error and does not fall back to it.
  if (const auto mode = value.find("installMode"); mode != value.end() && !mode->is_null()) {
    if (!mode->is_string()) return invalid_type(*mode, "a string");
    const auto parsed = parse_install_mode(mode->get<std::string>());
    if (!parsed) {
      return Error{"unknown variant `" + mode->get<std::string>() +
                   "`, expected one of `basicUi`, `quiet`, `passive`"};
    }
    windows.install_mode = *parsed;
  }
  if (const auto args = value.find("installerArgs"); args != value.end() && !args->is_null()) {
    auto list = read_strings(*args);
    if (!list) return list.error();
    windows.installer_args = std::move(*list);
  }
  return windows;
}

}  // namespace

Result<url::Url> parse_absolute_url(std::string_view text) {
  if (auto parsed = url::parse(text)) return std::move(*parsed);
  // Tell a relative reference from a text that is no URL at all.
  const auto base = url::parse("http://base.invalid/");
  // "latest.json" fails alone but parses against the base, so it is reported as relative; text
  // that fails both ways is invalid. The base serves parsing only and is never contacted.
  if (base && url::parse(text, &*base)) return Error{std::string(texts::kRelativeUrl)};
  return Error{std::string(texts::kInvalidUrl)};
}

Result<UpdateSettings> read_update_settings(const std::optional<nlohmann::json>& section) {
  UpdateSettings settings;
  // Without a section the defaults are returned and no key is demanded; once a section exists,
  // "pubkey" is required.
  if (!section || section->is_null()) return settings;
  const json& object = *section;
  if (!object.is_object()) return invalid_type(object, "struct UpdaterConfig");

  if (const auto endpoints = object.find("endpoints"); endpoints != object.end() && !endpoints->is_null()) {
    auto texts_list = read_strings(*endpoints);
    if (!texts_list) return texts_list.error();
    for (const auto& text : *texts_list) {
      // One endpoint that does not parse refuses the whole section; none is skipped.
      auto parsed = parse_absolute_url(text);
      if (!parsed) return parsed.error();
      settings.endpoints.push_back(std::move(*parsed));
    }
  }
  const auto pubkey = object.find("pubkey");
  if (pubkey == object.end()) return Error{texts::missing_field("pubkey")};
  // Unlike the optional fields, a null here is an error: "invalid type: null, expected a string".
  if (!pubkey->is_string()) return invalid_type(*pubkey, "a string");
  settings.pubkey = pubkey->get<std::string>();

  if (const auto windows = object.find("windows"); windows != object.end()) {
    auto read = read_windows(*windows);
    if (!read) return read.error();
    settings.windows = std::move(*read);
  }

  auto insecure =
      read_switch(object, "dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol");
  auto certs = read_switch(object, "dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs");
  auto hostnames =
      read_switch(object, "dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames");
  // All three are read before any is tested, and the first failure in this order is reported. The
  // dereferences below rely on this loop having passed.
  for (const auto* flag : {&insecure, &certs, &hostnames}) {
    if (!*flag) return flag->error();
  }
  // Filled by position, so the order must match the members of TransportSwitches; a swap would
  // compile and turn on the wrong switch.
  settings.transport = {*insecure, *certs, *hostnames};

  // Only https unless the switch says otherwise.
  if (!settings.transport.insecure_transport) {
    // A single endpoint with another scheme refuses the settings, even when the others use https.
    for (const auto& endpoint : settings.endpoints) {
      if (endpoint.scheme != "https") return Error{std::string(texts::kInsecureEndpoint)};
    }
  }
  return settings;
}

}  // namespace ferroway::integration::updater
