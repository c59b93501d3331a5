#include "integration/updater/download.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/huge_pages.h"
#include "framework/bridge/args.h"
#include "integration/updater/check.h"
#include "integration/updater/update_texts.h"

namespace ferroway::integration::updater {
namespace {

std::string started(const std::optional<std::uint64_t>& length) {
  nlohmann::ordered_json message;
  message["event"] = "Started";
  message["data"]["contentLength"] =
      length ? nlohmann::ordered_json(*length) : nlohmann::ordered_json(nullptr);
  return message.dump();
}

// The "Progress" message of a chunk, written into text, whose storage serves every chunk.
void write_progress(std::string& text, std::size_t length) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, length).ptr;
  text.assign(R"({"event":"Progress","data":{"chunkLength":)").append(digits, end).append("}}");
}

// What a download reserves before any byte of the body has arrived: more than any package of this
// program, and untouched pages cost no memory.
constexpr std::uint64_t kUpfrontBytes = std::uint64_t{128} << 20;

// Grows package to hold needed bytes, toward the announced size and at most doubling at a time: a
// server that announces more than it sends costs no more than twice what it sent, and one that
// announces the truth costs one copy at most.
void make_room(std::string& package, std::size_t needed, const std::optional<std::uint64_t>& announced) {
  if (needed <= package.capacity()) return;
  std::uint64_t target = std::max<std::uint64_t>(needed, std::uint64_t{package.capacity()} * 2);
  if (announced && *announced >= needed) target = std::min(target, *announced);
  package.reserve(static_cast<std::size_t>(target));
  prefer_huge_pages(package.data(), package.capacity());
}

bool has_accept(const http::HeaderPairs& headers) {
  return std::any_of(headers.begin(), headers.end(), [](const auto& pair) {
    std::string name = pair.first;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "accept";
  });
}

bool is_https(std::string_view url) {
  if (url.size() < 6) return false;
  std::string scheme(url.substr(0, 6));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return scheme == "https:";
}

}  // namespace

Result<DownloadArgs> read_download_args(const nlohmann::json& args, std::string_view command) {
  namespace read = framework::args;
  DownloadArgs out;
  auto headers = read::optional<std::vector<std::pair<std::string, std::string>>>(args, "headers", command);
  if (!headers) return headers.error();
  auto timeout = read::optional<std::uint64_t>(args, "timeout", command);
  if (!timeout) return timeout.error();
  // The pairs are judged by the download itself, after the offer's handle.
  if (*headers) out.headers = std::move(**headers);
  if (*timeout) {
    constexpr std::uint64_t kMaxMillis = std::uint64_t{1} << 40;  // beyond any wait; keeps the cast sound
    out.timeout = std::chrono::milliseconds(std::min(**timeout, kMaxMillis));
  }
  return out;
}

Result<std::string> download_package(const UpdateOffer& offer, const DownloadArgs& args,
                                     const ProgressFn& progress, std::uint64_t max_bytes,
                                     const std::atomic<bool>* cancel) {
  // 1. A copy of the offer's request settings, with the call's replacements.
  RequestSettings settings = offer.request;
  if (args.headers) {
    if (auto valid = validate_headers(*args.headers); !valid) return valid.error();
    settings.headers = *args.headers;
  }
  if (args.timeout) settings.timeout = args.timeout;

  // 2. Accept unless set, the product token, the offer's transport.
  if (!settings.transport.insecure_transport && !is_https(offer.download_url)) {
    return Error{std::string(texts::kInsecureDownloadUrl)};
  }
  http::Request request = updater_request(offer.download_url, settings.headers, settings.timeout,
                                          settings.proxy, settings.transport, cancel);
  if (!has_accept(request.headers)) request.headers.emplace_back("Accept", "application/octet-stream");

  // 3.-7. GET; a success streams into memory with its progress messages.
  std::string package;
  std::optional<std::uint64_t> content_length;
  bool first = true;
  std::string message;
  http::Receiver receiver;
  receiver.on_head = [&](const http::ResponseHead& head) {
    if (head.status < 200 || head.status > 299) return false;
    content_length = head.content_length;
    if (content_length && *content_length > max_bytes) return false;
    // The announced size is only a claim: up to a bound of it is reserved at once, so a package of
    // ordinary size never needs a second copy; the rest as bytes arrive.
    if (content_length) {
      package.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*content_length, kUpfrontBytes)));
      prefer_huge_pages(package.data(), package.capacity());
    }
    return true;
  };
  receiver.on_chunk = [&](std::string_view chunk) {
    if (package.size() + chunk.size() > max_bytes) return false;
    if (first) {
      progress(started(content_length));
      first = false;
    }
    write_progress(message, chunk.size());
    progress(message);
    make_room(package, package.size() + chunk.size(), content_length);
    package.append(chunk);
    return true;
  };
  const http::Outcome outcome = http::get(request, receiver);

  if (!outcome.head) {
    return Error{
        http::describe(outcome.failure.value_or(http::Failure{http::FailureKind::send, request.url}))};
  }
  // 4. Not a success: the status with its reason phrase, before any progress message.
  const long status = outcome.head->status;
  if (status < 200 || status > 299) return Error{texts::download_status(status, http::reason_phrase(status))};
  // 6. A body that broke off (or grew past the bound) sends no "Finished".
  if (outcome.failure)
    return Error{http::describe(http::Failure{http::FailureKind::body, outcome.head->url})};
  progress(R"({"event":"Finished"})");
  return package;
}

}  // namespace ferroway::integration::updater
