#include "base/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/http/desktop_proxy.h"

namespace ferroway::http {
namespace {

void global_init() {
  // libcurl's global set-up is not thread-safe on every build; run it once before any worker uses it.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool tchar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

const char* env(const char* upper, const char* lower_name) {
  const char* value = std::getenv(upper);
  if (value == nullptr || *value == '\0') value = std::getenv(lower_name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool supported_proxy_scheme(std::string_view proxy) {
  const auto colon = proxy.find("://");
  if (colon == std::string_view::npos) return false;
  const std::string scheme = lower(proxy.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "socks4" || scheme == "socks4a" ||
         scheme == "socks5" || scheme == "socks5h";
}

// The proxy libcurl is given for one URL ("" to go direct) and the hosts that bypass it.
struct ProxyChoice {
  std::string proxy;
  std::string no_proxy;
};

// The first of the desktop's answers libcurl can use; none when it named only others.
std::optional<std::string> usable_desktop_proxy(const std::vector<std::string>& answers) {
  for (const auto& answer : answers) {
    if (lower(answer) == "direct://") return std::string();
    if (!supported_proxy_scheme(answer)) continue;
    // The web view hands host names to a SOCKS5 proxy to resolve; libcurl does so for socks5h only.
    if (lower(answer.substr(0, 9)) == "socks5://") return "socks5h://" + answer.substr(9);
    return answer;
  }
  return std::nullopt;
}

// The proxy for one URL of the exchange: the request's own; else the desktop's; else, when the desktop
// has no answer, the environment's. None when the desktop names only proxies that cannot be used.
std::optional<ProxyChoice> choose_proxy(const Request& request, const std::string& url) {
  if (request.proxy) return ProxyChoice{*request.proxy, ""};
  const std::vector<std::string> answers = desktop_proxies(url);
  if (!answers.empty()) {
    auto proxy = usable_desktop_proxy(answers);
    if (!proxy) return std::nullopt;
    return ProxyChoice{std::move(*proxy), ""};
  }
  // libcurl reads only some of these variables itself (never upper-case HTTP_PROXY), so the choice is
  // made here.
  ProxyChoice choice;
  const bool https = lower(url.substr(0, 6)) == "https:";
  const char* chosen = https ? env("HTTPS_PROXY", "https_proxy") : env("HTTP_PROXY", "http_proxy");
  if (chosen == nullptr) chosen = env("ALL_PROXY", "all_proxy");
  if (chosen != nullptr) choice.proxy = chosen;
  if (const char* skip = env("NO_PROXY", "no_proxy")) choice.no_proxy = skip;
  return choice;
}

// The exchange's state, shared with libcurl's callbacks.
struct Exchange {
  CURL* curl = nullptr;
  const Receiver* receiver = nullptr;
  Outcome outcome;
  std::optional<std::uint64_t> content_length;
  bool has_location = false;
};

size_t read_header(Exchange& exchange, char* data, size_t length) {
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new answer begins (after a redirect or an interim 1xx): forget the previous one's headers.
    exchange.content_length.reset();
    exchange.has_location = false;
    return length;
  }
  if (trim(line).empty()) {
    long status = 0;
    curl_easy_getinfo(exchange.curl, CURLINFO_RESPONSE_CODE, &status);
    const bool followed = status >= 300 && status < 400 && exchange.has_location;
    if (status < 200 || followed || exchange.outcome.head) return length;
    ResponseHead head;
    head.status = status;
    head.content_length = exchange.content_length;
    char* effective = nullptr;
    curl_easy_getinfo(exchange.curl, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective != nullptr) head.url = effective;
    exchange.outcome.head = std::move(head);
    if (exchange.receiver->on_head && !exchange.receiver->on_head(*exchange.outcome.head)) {
      exchange.outcome.stopped = true;
      return 0;
    }
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  const std::string name = lower(trim(line.substr(0, colon)));
  const std::string_view value = trim(line.substr(colon + 1));
  if (name == "content-length") exchange.content_length = parse_unsigned(value);
  if (name == "location") exchange.has_location = true;
  return length;
}

size_t read_body(Exchange& exchange, char* data, size_t length) {
  if (!exchange.outcome.head || length == 0) return length;
  if (exchange.receiver->on_chunk && !exchange.receiver->on_chunk(std::string_view(data, length))) {
    exchange.outcome.stopped = true;
    return 0;
  }
  return length;
}

// No exception may unwind through libcurl's C frames (its clean-up would be skipped): one thrown by a
// receiver, or by an allocation, ends the transfer as a failure of the answer instead.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  try {
    return read_header(exchange, data, size * count);
  } catch (...) {
    return 0;  // libcurl fails the transfer; get() answers it as a send or body failure
  }
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  try {
    return read_body(exchange, data, size * count);
  } catch (...) {
    return 0;  // libcurl fails the transfer; get() answers it as a send or body failure
  }
}

// The origin of an absolute URL as scheme, host and port (the scheme's default port when none is
// written); empty when it cannot be parsed.
std::string origin_of(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return {};
  std::string origin;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      origin = lower(scheme) + "://" + lower(host) + ":" + port;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(parsed);
  return origin;
}

bool followable(const std::string& url, bool https_only) {
  const std::string scheme = lower(url.substr(0, url.find(':')));
  return scheme == "https" || (!https_only && scheme == "http");
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  return cancel != nullptr && cancel->load() ? 1 : 0;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string describe(const Failure& failure) {
  std::string text;
  switch (failure.kind) {
    case FailureKind::builder:
      text = "builder error";
      break;
    case FailureKind::send:
      text = "error sending request";
      break;
    case FailureKind::redirect:
      text = "error following redirect";
      break;
    case FailureKind::body:
      text = "request or response body error";
      break;
    case FailureKind::decode:
      text = "error decoding response body";
      break;
  }
  if (!failure.url.empty()) text += " for url (" + failure.url + ")";
  return text;
}

bool valid_header_name(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!tchar(c)) return false;
  }
  return true;
}

bool valid_header_value(std::string_view value) {
  for (unsigned char c : value) {
    if (c == '\t') continue;
    if (c < 0x20 || c >= 0x7F) return false;
  }
  return true;
}

Outcome get(const Request& request, const Receiver& receiver) {
  global_init();
  Exchange exchange;
  exchange.receiver = &receiver;
  const auto fail = [&](FailureKind kind, std::string url) {
    exchange.outcome.failure = Failure{kind, std::move(url)};
    return exchange.outcome;
  };

  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail(FailureKind::builder, "");
  exchange.curl = curl.get();
  CURL* c = curl.get();

  // The proxy is chosen for each URL of the exchange (see choose_proxy); the caller's must be usable.
  if (request.proxy && !supported_proxy_scheme(*request.proxy)) return fail(FailureKind::builder, "");

  curl_slist* raw_headers = nullptr;
  for (const auto& [name, value] : request.headers) {
    // "Name:" with nothing after it would remove the header; "Name;" sends it empty.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* next = curl_slist_append(raw_headers, line.c_str());
    if (next == nullptr) {
      curl_slist_free_all(raw_headers);
      return fail(FailureKind::builder, "");
    }
    raw_headers = next;
  }
  std::unique_ptr<curl_slist, ListDeleter> headers(raw_headers);

  // Redirects are followed here rather than by libcurl, which would send the headers to every host.
  bool set_up = curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  set_up = set_up && curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK;
  set_up = set_up && curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  set_up = set_up && curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 64L * 1024) == CURLE_OK;
  set_up = set_up && curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
  if (!request.user_agent.empty()) {
    set_up = set_up && curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str()) == CURLE_OK;
  }
  set_up = set_up && curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  if (!request.timeout) {
    // libcurl alone would wait 300 s for a connection and for ever for a silent server.
    const auto connect_ms = std::chrono::duration_cast<std::chrono::milliseconds>(kConnectTimeout).count();
    set_up =
        set_up && curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_ms)) == CURLE_OK;
    set_up = set_up && curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
    set_up = set_up &&
             curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kStallLimit.count())) == CURLE_OK;
  }
  if (request.cancel != nullptr) {
    set_up = set_up && curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    set_up = set_up && curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &on_progress) == CURLE_OK;
    set_up = set_up && curl_easy_setopt(c, CURLOPT_XFERINFODATA, request.cancel) == CURLE_OK;
  }
  if (request.accept_invalid_certs) {
    set_up = set_up && curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L) == CURLE_OK;
    set_up = set_up && curl_easy_setopt(c, CURLOPT_PROXY_SSL_VERIFYPEER, 0L) == CURLE_OK;
  }
  if (request.accept_invalid_certs || request.accept_invalid_hostnames) {
    set_up = set_up && curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L) == CURLE_OK;
    set_up = set_up && curl_easy_setopt(c, CURLOPT_PROXY_SSL_VERIFYHOST, 0L) == CURLE_OK;
  }
  if (!request.extra_ca_file.empty()) {
    set_up = set_up && curl_easy_setopt(c, CURLOPT_CAINFO, request.extra_ca_file.c_str()) == CURLE_OK;
    set_up = set_up && curl_easy_setopt(c, CURLOPT_CAPATH, "/etc/ssl/certs") == CURLE_OK;
  }
  set_up = set_up && curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK;
  set_up = set_up && curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange) == CURLE_OK;
  set_up = set_up && curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK;
  set_up = set_up && curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange) == CURLE_OK;
  if (!set_up) return fail(FailureKind::builder, "");

  // The time-out covers the whole exchange, redirects included.
  using Clock = std::chrono::steady_clock;
  // A flag beside a plain time point: GCC's optimiser takes an optional time point for uninitialised.
  const bool timed = request.timeout.has_value();
  const Clock::time_point deadline = timed ? Clock::now() + *request.timeout : Clock::time_point{};
  const std::string first_origin = origin_of(request.url);
  std::string url = request.url;
  CURLcode code = CURLE_OK;
  for (long redirects = 0;; ++redirects) {
    if (curl_easy_setopt(c, CURLOPT_URL, url.c_str()) != CURLE_OK) return fail(FailureKind::builder, "");
    const auto proxy = choose_proxy(request, url);
    if (!proxy || curl_easy_setopt(c, CURLOPT_PROXY, proxy->proxy.c_str()) != CURLE_OK ||
        curl_easy_setopt(c, CURLOPT_NOPROXY, proxy->no_proxy.c_str()) != CURLE_OK) {
      return fail(FailureKind::builder, "");
    }
    if (timed) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // libcurl reads 0 as "no limit"; a spent time-out allows nothing.
      (void)curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(left, 1)));
    }
    code = curl_easy_perform(c);
    if (code != CURLE_OK || exchange.outcome.head) break;
    // No final answer yet: a redirect, to be followed by the rules above.
    char* next = nullptr;
    curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &next);
    if (next == nullptr) break;
    const std::string target = next;
    if (redirects + 1 > kMaxRedirects || !followable(target, request.https_only)) {
      return fail(FailureKind::redirect, request.url);
    }
    if (origin_of(target) != first_origin) {
      if (curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr) != CURLE_OK) return fail(FailureKind::builder, "");
    }
    url = target;
  }

  if (code == CURLE_OK) {
    if (!exchange.outcome.head) return fail(FailureKind::send, request.url);
    return exchange.outcome;
  }
  if (exchange.outcome.stopped) return fail(FailureKind::body, exchange.outcome.head->url);
  if (exchange.outcome.head) return fail(FailureKind::body, exchange.outcome.head->url);
  return fail(FailureKind::send, request.url);
}

std::string_view reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "";
  }
}

}  // namespace ferroway::http
