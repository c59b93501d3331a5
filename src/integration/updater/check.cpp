#include "integration/updater/check.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "framework/bridge/args.h"
#include "integration/updater/release_manifest.h"
#include "integration/updater/update_texts.h"

namespace ferroway::integration::updater {
namespace {

namespace args = framework::args;

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The version as it goes into a URL: controls, DEL, "+" and every byte outside ASCII become %XX.
std::string encode_version(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7F || c == '+') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The program's own path and its folder must be known before anything is fetched.
Result<void> check_program_path() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return Error{error.message()};
  if (!path.has_parent_path()) return Error{std::string(texts::kNoExtractPath)};
  return {};
}

bool has_header(const http::HeaderPairs& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return true;
  }
  return false;
}

Result<PlatformAsset> choose_asset(const ReleaseManifest& manifest, const CheckArgs& args,
                                   std::string_view arch, PackagingKind packaging) {
  // A flat manifest serves every platform.
  if (!manifest.platforms) return *manifest.flat;
  const auto& platforms = *manifest.platforms;
  if (args.target) {
    const auto it = platforms.find(*args.target);
    if (it == platforms.end()) return Error{texts::platform_missing(*args.target)};
    return it->second;
  }
  const auto candidates = platform_candidates(update_target(packaging), arch, packaging);
  for (const auto& key : candidates) {
    if (const auto it = platforms.find(key); it != platforms.end()) return it->second;
  }
  return Error{texts::platforms_missing(candidates)};
}

}  // namespace

Result<void> validate_headers(const http::HeaderPairs& headers) {
  for (const auto& [name, value] : headers) {
    if (!http::valid_header_name(name)) return Error{std::string(texts::kInvalidHeaderName)};
    if (!http::valid_header_value(value)) return Error{std::string(texts::kInvalidHeaderValue)};
  }
  return {};
}

Result<CheckArgs> read_check_args(const nlohmann::json& input) {
  CheckArgs out;
  auto headers =
      args::optional<std::vector<std::pair<std::string, std::string>>>(input, "headers", kCheckCommand);
  if (!headers) return headers.error();
  auto timeout = args::optional<std::uint64_t>(input, "timeout", kCheckCommand);
  if (!timeout) return timeout.error();
  auto proxy = args::optional<std::string>(input, "proxy", kCheckCommand);
  if (!proxy) return proxy.error();
  auto target = args::optional<std::string>(input, "target", kCheckCommand);
  if (!target) return target.error();
  auto downgrades = args::optional<bool>(input, "allowDowngrades", kCheckCommand);
  if (!downgrades) return downgrades.error();

  if (*headers) out.headers = std::move(**headers);
  if (*timeout) {
    constexpr std::uint64_t kMaxMillis = std::uint64_t{1} << 40;  // beyond any wait; keeps the cast sound
    out.timeout = std::chrono::milliseconds(std::min(**timeout, kMaxMillis));
  }
  out.proxy = std::move(*proxy);
  out.target = std::move(*target);
  out.allow_downgrades = downgrades->value_or(false);
  return out;
}

Result<CheckArgs> settle_check_args(CheckArgs args) {
  if (auto valid = validate_headers(args.headers); !valid) return valid.error();
  // A later pair of the same name replaces the earlier one where it stood.
  http::HeaderPairs merged;
  for (auto& pair : args.headers) {
    auto it = merged.begin();
    while (it != merged.end() && !same_name(it->first, pair.first)) ++it;
    if (it == merged.end()) {
      merged.push_back(std::move(pair));
    } else {
      *it = std::move(pair);
    }
  }
  args.headers = std::move(merged);
  if (args.proxy) {
    auto parsed = parse_absolute_url(*args.proxy);
    if (!parsed) return parsed.error();
    args.proxy = parsed->href();
  }
  return args;
}

ProgramInfo running_program(const std::string& version, const std::string& product_name) {
  ProgramInfo program;
  if (auto parsed = parse_semver(version)) program.version = std::move(*parsed);
  program.product_name = product_name;
  program.packaging = builtin_packaging_kind();
  // The arguments as the system started us with them, NUL-separated, the program path first.
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  size_t start = 0;
  bool first = true;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    if (!first) program.args.push_back(raw.substr(start, end - start));
    first = false;
    start = end + 1;
  }
  return program;
}

std::string fill_endpoint(const url::Url& endpoint, const Semver& current, std::string_view target,
                          std::string_view arch, PackagingKind packaging) {
  const std::string version = encode_version(to_string(current));
  const std::string bundle(installer_name(packaging).value_or("unknown"));
  std::string text = endpoint.href();
  replace_all(text, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(text, "%7B%7Btarget%7D%7D", target);
  replace_all(text, "%7B%7Barch%7D%7D", arch);
  replace_all(text, "%7B%7Bbundle_type%7D%7D", bundle);
  replace_all(text, "{{current_version}}", version);
  replace_all(text, "{{target}}", target);
  replace_all(text, "{{arch}}", arch);
  replace_all(text, "{{bundle_type}}", bundle);
  return text;
}

Result<std::optional<UpdateOffer>> check_for_update(const UpdateSettings& settings, const CheckArgs& given,
                                                    const ProgramInfo& program) {
  // 1. Endpoints, processor family, the program's own path; only then the page's headers and proxy.
  if (settings.endpoints.empty()) return Error{std::string(texts::kNoEndpoints)};
  const auto arch = build_arch();
  if (!arch) return Error{std::string(texts::kUnsupportedArch)};
  if (auto path = check_program_path(); !path) return path.error();
  auto settled = settle_check_args(given);
  if (!settled) return settled.error();
  const CheckArgs& args = *settled;

  // 2. Headers: the page's pairs, Accept added unless the page set it.
  http::HeaderPairs headers = args.headers;
  if (!has_header(headers, "Accept")) headers.emplace_back("Accept", "application/json");

  // 3. Template values.
  const std::string target = args.target.value_or(std::string(update_target(program.packaging)));

  // 4. Each endpoint in turn until one gives a manifest.
  std::optional<std::string> last_failure;
  std::optional<ManifestDocument> kept;
  std::optional<ReleaseManifest> manifest;
  for (const auto& endpoint : settings.endpoints) {
    // 4.1 Fill in the placeholders and parse the result.
    auto request_url =
        parse_absolute_url(fill_endpoint(endpoint, program.version, target, *arch, program.packaging));
    if (!request_url) return request_url.error();

    // 4.2-4.3 A client for this request, then GET.
    const http::Request request = updater_request(request_url->href(), headers, args.timeout, args.proxy,
                                                  settings.transport, settings.stop.get());

    std::string body;
    bool too_large = false;
    http::Receiver receiver;
    receiver.on_head = [&](const http::ResponseHead& head) {
      // Only a success with a body is read; a body beyond the bound is refused before it arrives.
      if (head.status < 200 || head.status > 299 || head.status == 204) return false;
      if (head.content_length && *head.content_length > kMaxManifestBytes) return too_large = true, false;
      return true;
    };
    receiver.on_chunk = [&](std::string_view chunk) {
      if (body.size() + chunk.size() > kMaxManifestBytes) return too_large = true, false;
      body.append(chunk);
      return true;
    };
    const http::Outcome outcome = http::get(request, receiver);

    // 4.4 No answer: note it and try the next endpoint. A client that cannot be built ends the check.
    if (!outcome.head) {
      if (outcome.failure && outcome.failure->kind == http::FailureKind::builder) {
        return Error{http::describe(*outcome.failure)};
      }
      last_failure =
          http::describe(outcome.failure.value_or(http::Failure{http::FailureKind::send, request.url}));
      continue;
    }
    // 4.5 Not a success: dropped without a word.
    const long status = outcome.head->status;
    if (status < 200 || status > 299) continue;
    // 4.6 No content: no update, whatever later endpoints say.
    if (status == 204) return std::optional<UpdateOffer>{};
    // 4.7 A body that breaks off, is too large or is not JSON ends the check.
    if (outcome.failure || too_large) {
      return Error{http::describe(http::Failure{http::FailureKind::body, outcome.head->url})};
    }
    auto document = parse_manifest_document(body);
    if (!document) return Error{http::describe(http::Failure{http::FailureKind::decode, outcome.head->url})};
    // 4.8 A document that is no manifest is noted; a manifest ends the loop.
    auto read = read_release_manifest(*document);
    if (!read) {
      last_failure = read.error().message;
      continue;
    }
    last_failure.reset();
    kept = std::move(document);
    manifest = std::move(*read);
    break;
  }

  // 5. The last failure, or no manifest at all.
  if (last_failure) return Error{*last_failure};
  if (!manifest) return Error{std::string(texts::kNoRelease)};

  // 6. Newer, or with downgrades allowed, different.
  const bool update =
      args.allow_downgrades ? !(manifest->version == program.version) : manifest->version > program.version;
  if (!update) return std::optional<UpdateOffer>{};

  // 7. The entry for this platform.
  auto asset = choose_asset(*manifest, args, *arch, program.packaging);
  if (!asset) return asset.error();

  // 8. The offer, with what the download needs to reach the server the same way.
  UpdateOffer offer;
  offer.current_version = to_string(program.version);
  offer.version = to_string(manifest->version);
  offer.date = manifest->pub_date;
  offer.notes = manifest->notes;
  offer.download_url = asset->url;
  offer.signature = asset->signature;
  offer.raw_json = std::move(kept->json);
  offer.request = RequestSettings{args.headers, args.timeout, args.proxy, settings.transport};
  offer.windows = settings.windows;
  offer.product_name = program.product_name;
  offer.program_args = program.args;
  offer.allow_downgrades = args.allow_downgrades;
  return std::optional<UpdateOffer>{std::move(offer)};
}

http::Request updater_request(std::string url, http::HeaderPairs headers,
                              std::optional<std::chrono::milliseconds> timeout,
                              std::optional<std::string> proxy, const TransportSwitches& transport,
                              const std::atomic<bool>* cancel) {
  http::Request request;
  request.url = std::move(url);
  request.headers = std::move(headers);
  request.user_agent = std::string(kUserAgent);
  request.timeout = timeout;
  request.proxy = std::move(proxy);
  request.accept_invalid_certs = transport.accept_invalid_certs;
  request.accept_invalid_hostnames = transport.accept_invalid_hostnames;
  request.https_only = !transport.insecure_transport;
  request.cancel = cancel;
  return request;
}

}  // namespace ferroway::integration::updater
