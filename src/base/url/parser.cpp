// The basic URL parser: a state machine over the input, one code point (here: one byte of UTF-8)
// at a time. Each state below follows the standard's steps in order.
//
// Buffers that only ever collect a run of input (scheme, authority, host, port) are kept as the
// offset where the run starts; path segments, queries and fragments are encoded straight into the
// URL's own strings, so a parse allocates little beyond the result.
#include <cstddef>

#include "base/url/percent_encode.h"
#include "base/url/url.h"

namespace ferroway::url {
namespace {

using detail::EncodeSet;

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

constexpr int kEof = -1;
constexpr std::size_t kNoSegment = std::string::npos;

bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

bool equals_ignore_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != lower[i]) return false;
  }
  return true;
}

// "." or "%2e" in any case.
bool is_single_dot(std::string_view s) {
  return s == "." || equals_ignore_case(s, "%2e");
}

// "..", ".%2e", "%2e." or "%2e%2e" in any case.
bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignore_case(s, ".%2e") || equals_ignore_case(s, "%2e.") ||
         equals_ignore_case(s, "%2e%2e");
}

// An ASCII letter followed by ":" or "|" (normalised: ":" only).
bool is_windows_drive_letter(std::string_view s, bool normalized = false) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) &&
         (s[1] == ':' || (!normalized && s[1] == '|'));
}

// A drive letter at the start of the text, followed by its end or by "/", "\", "?" or "#".
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// The first segment of a serialised path, without its "/".
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  const std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// Removes the last path segment, except a file URL's lone drive letter.
void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 3 &&
      is_windows_drive_letter(first_segment(url.path), true)) {
    return;
  }
  const std::size_t slash = url.path.rfind('/');
  if (slash != std::string::npos) url.path.resize(slash);
}

// Leading and trailing C0 controls and spaces go; so do tabs and newlines anywhere; ill-formed
// UTF-8 becomes U+FFFD. Returns a view of the input when nothing else changes.
std::string_view clean_input(std::string_view in, std::string& storage) {
  while (!in.empty() && static_cast<unsigned char>(in.front()) <= 0x20) in.remove_prefix(1);
  while (!in.empty() && static_cast<unsigned char>(in.back()) <= 0x20) in.remove_suffix(1);
  bool has_tab_or_newline = false;
  unsigned high_bits = 0;
  for (const char ch : in) {
    const auto b = static_cast<unsigned char>(ch);
    high_bits |= b;
    if (b <= '\r') has_tab_or_newline = has_tab_or_newline || b == '\t' || b == '\n' || b == '\r';
  }
  if ((high_bits & 0x80) != 0 && detail::repair_utf8(in, storage)) in = storage;
  if (!has_tab_or_newline) return in;
  std::string stripped;
  stripped.reserve(in.size());
  for (const char ch : in) {
    if (ch != '\t' && ch != '\n' && ch != '\r') stripped.push_back(ch);
  }
  storage = std::move(stripped);
  return storage;
}

// Where a run of bytes that a state copies without looking at ends: at the first byte that stops
// it, or at the end of the input.
template <typename Stop>
std::ptrdiff_t run_end(std::string_view in, std::ptrdiff_t from, Stop stops) {
  auto i = static_cast<std::size_t>(from);
  while (i < in.size() && !stops(in[i])) ++i;
  return static_cast<std::ptrdiff_t>(i);
}

}  // namespace

std::optional<Url> parse(std::string_view input, const Url* base) {
  // 1-2. Trim and drop tabs and newlines.
  std::string storage;
  const std::string_view in = clean_input(input, storage);
  const auto n = static_cast<std::ptrdiff_t>(in.size());
  auto at = [&](std::ptrdiff_t i) -> int { return i < n ? static_cast<unsigned char>(in[i]) : kEof; };
  // Whether the input after position p starts with ch.
  auto next_is = [&](std::ptrdiff_t p, char ch) { return p + 1 < n && in[p + 1] == ch; };
  auto run = [&](std::ptrdiff_t from, std::ptrdiff_t to) { return in.substr(from, to - from); };

  // 3-6. Start in the scheme start state with empty buffers and flags.
  Url url;
  State state = State::kSchemeStart;
  std::ptrdiff_t buffer = 0;  // where the current input-run buffer starts
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  bool special = false;
  std::size_t segment = kNoSegment;  // start of the open path segment in url.path

  auto open_segment = [&] {
    if (segment == kNoSegment) {
      url.path += '/';
      segment = url.path.size();
    }
  };
  auto set_scheme_flags = [&] { special = is_special_scheme(url.scheme); };

  // 7. One step per position; a state may move the position back to re-read a character.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      // Scheme start: a scheme begins with a letter; otherwise the input has no scheme.
      case State::kSchemeStart:
        if (is_alpha(c)) {
          buffer = p;
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      // Scheme: letters, digits, "+", "-" and "." up to ":".
      case State::kScheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          break;
        } else if (c == ':') {
          // 2. Record the scheme, lower-cased.
          const std::string_view text = run(buffer, p);
          url.scheme.resize(text.size());
          for (std::size_t i = 0; i < text.size(); ++i) url.scheme[i] = to_lower(text[i]);
          set_scheme_flags();
          // 5. file: goes to the file state.
          if (url.scheme == "file") {
            state = State::kFile;
          } else if (special && base != nullptr && base->scheme == url.scheme) {
            // 6. The same special scheme as the base may be relative to it.
            state = State::kSpecialRelativeOrAuthority;
          } else if (special) {
            // 7. Other special schemes need an authority.
            state = State::kSpecialAuthoritySlashes;
          } else if (next_is(p, '/')) {
            // 8. "scheme:/" has a path, perhaps an authority.
            state = State::kPathOrAuthority;
            ++p;
          } else {
            // 9. Anything else is an opaque path.
            url.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else {
          // 3. Not a scheme after all: start over without one.
          state = State::kNoScheme;
          p = -1;
        }
        break;

      // No scheme: only valid relative to a base.
      case State::kNoScheme:
        if (base == nullptr || (base->opaque_path && c != '#')) {
          // 1. Nothing to resolve against.
          return std::nullopt;
        } else if (base->opaque_path && c == '#') {
          // 2. A fragment on an opaque-path base.
          url.scheme = base->scheme;
          set_scheme_flags();
          url.path = base->path;
          url.opaque_path = true;
          url.query = base->query;
          url.fragment.emplace();
          state = State::kFragment;
        } else if (base->scheme != "file") {
          // 3. Relative to a non-file base.
          state = State::kRelative;
          --p;
        } else {
          // 4. Relative to a file base.
          state = State::kFile;
          --p;
        }
        break;

      // Special relative or authority: "//" starts an authority, anything else is relative.
      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && next_is(p, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      // Path or authority: after "scheme:/", a second "/" starts an authority.
      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
          buffer = p + 1;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      // Relative: take the base's parts, replacing from the first one the input gives.
      case State::kRelative:
        // 2. The base's scheme.
        url.scheme = base->scheme;
        set_scheme_flags();
        if (c == '/' || (special && c == '\\')) {
          // 3-4. A slash replaces the authority or the path.
          state = State::kRelativeSlash;
        } else {
          // 5.1. Everything up to the query from the base.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            // 5.2. A new query.
            url.query.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            // 5.3. A new fragment.
            url.fragment.emplace();
            state = State::kFragment;
          } else if (c != kEof) {
            // 5.4. A relative path replaces the base's last segment.
            url.query.reset();
            shorten_path(url);
            state = State::kPath;
            --p;
          }
        }
        break;

      // Relative slash: "//" starts a new authority; one "/" keeps the base's authority.
      case State::kRelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
          buffer = p + 1;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::kPath;
          --p;
        }
        break;

      // Special authority slashes: expect "//", tolerate its absence.
      case State::kSpecialAuthoritySlashes:
        if (c == '/' && next_is(p, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kSpecialAuthorityIgnoreSlashes;
          --p;
        }
        break;

      // Special authority ignore slashes: skip any further slashes and backslashes.
      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
          buffer = p + 1;
        }
        break;

      // Authority: credentials up to the last "@", then the host is read again from the start.
      case State::kAuthority:
        if (c == '@') {
          // 1.2. An earlier "@" belonged to the credentials.
          if (at_sign_seen) (password_token_seen ? url.password : url.username) += "%40";
          at_sign_seen = true;
          // 1.4. The first ":" splits user name from password; all else is percent-encoded.
          for (const char ch : run(buffer, p)) {
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            detail::append_encoded(password_token_seen ? url.password : url.username,
                                   static_cast<unsigned char>(ch), EncodeSet::kUserinfo);
          }
          buffer = p + 1;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          // 2.1. Credentials without a host.
          if (at_sign_seen && buffer == p) return std::nullopt;
          // 2.2. Read the buffer again as the host.
          p = buffer - 1;
          state = State::kHost;
        } else {
          // 3. Part of the buffer; skip to the next byte that matters.
          p = run_end(in, p,
                      [special](char ch) {
                        return ch == '@' || ch == '/' || ch == '?' || ch == '#' || (special && ch == '\\');
                      }) -
              1;
        }
        break;

      // Host: up to ":" (outside brackets) or the end of the authority.
      case State::kHost:
        if (c == ':' && !inside_brackets) {
          // 2.1. A port needs a host.
          if (buffer == p) return std::nullopt;
          // 2.3-2.5. Parse the host.
          auto host = parse_host(run(buffer, p), !special);
          if (!host) return std::nullopt;
          url.host = std::move(host);
          state = State::kPort;
          buffer = p + 1;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          // 3.1. Special URLs need a host.
          if (special && buffer == p) return std::nullopt;
          // 3.3-3.4. Parse the host.
          auto host = parse_host(run(buffer, p), !special);
          if (!host) return std::nullopt;
          url.host = std::move(host);
          state = State::kPathStart;
          --p;
        } else {
          // 4. Brackets hide the colons of an IPv6 address.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          p = run_end(in, p + 1,
                      [special](char ch) {
                        return ch == ':' || ch == '/' || ch == '?' || ch == '#' || ch == '[' || ch == ']' ||
                               (special && ch == '\\');
                      }) -
              1;
        }
        break;

      // Port: decimal digits; the scheme's default port is not kept.
      case State::kPort:
        if (is_digit(c)) {
          break;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (buffer != p) {
            // 2.1.1-2.1.2. A number up to 65535 (leading zeros allowed).
            std::uint32_t port = 0;
            for (const char ch : run(buffer, p)) {
              port = port * 10 + static_cast<std::uint32_t>(ch - '0');
              if (port > 65535) return std::nullopt;
            }
            // 2.1.3. The default port is the same as none.
            const auto default_value = default_port(url.scheme);
            if (default_value && *default_value == port) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
          }
          state = State::kPathStart;
          --p;
        } else {
          // 3. Anything else is an invalid port.
          return std::nullopt;
        }
        break;

      // File: "file:" with an empty host unless the input or the base gives one.
      case State::kFile:
        // 1-2. The scheme, an empty host.
        url.scheme = "file";
        special = true;
        url.host.emplace();
        if (c == '/' || c == '\\') {
          // 3. A slash: an authority or an absolute path follows.
          state = State::kFileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          // 4.1. Relative to a file base.
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            // 4.2. A new query.
            url.query.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            // 4.3. A new fragment.
            url.fragment.emplace();
            state = State::kFragment;
          } else if (c != kEof) {
            // 4.4. A relative path; a drive letter replaces the base's whole path.
            url.query.reset();
            if (!starts_with_windows_drive_letter(in.substr(p))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          // 5. A path with no base to resolve against.
          state = State::kPath;
          --p;
        }
        break;

      // File slash: "//" starts a host; one "/" is a path that may keep the base's drive letter.
      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
          buffer = p + 1;
        } else {
          if (base != nullptr && base->scheme == "file") {
            // 2.1.1. The base's host.
            url.host = base->host;
            // 2.1.2. The base's drive letter, unless the input brings its own.
            const std::string_view drive = first_segment(base->path);
            if (!starts_with_windows_drive_letter(in.substr(p)) && is_windows_drive_letter(drive, true)) {
              url.path += '/';
              url.path += drive;
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      // File host: up to the end of the authority; a drive letter here is really a path.
      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          const std::string_view text = run(buffer, p);
          --p;
          if (is_windows_drive_letter(text)) {
            // 1.1. "file://C:/" : the buffer becomes the path's first segment.
            open_segment();
            url.path += text;
            state = State::kPath;
          } else if (text.empty()) {
            // 1.2. An empty host.
            url.host.emplace();
            state = State::kPathStart;
          } else {
            // 1.3. Parse the host; "localhost" means the empty host.
            auto host = parse_host(text, false);
            if (!host) return std::nullopt;
            if (*host == "localhost") host->clear();
            url.host = std::move(host);
            state = State::kPathStart;
          }
        }
        break;

      // Path start: special URLs always have a path; others may go straight to query or fragment.
      case State::kPathStart:
        if (special) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query.emplace();
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      // Path: segments are written into url.path as they are read, then checked for dot segments.
      case State::kPath: {
        const bool slash = c == '/' || (special && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
          open_segment();
          const std::string_view text = std::string_view(url.path).substr(segment);
          if (is_double_dot(text)) {
            // 1.2. ".." removes itself and the segment before it.
            url.path.resize(segment - 1);
            shorten_path(url);
            if (!slash) url.path += '/';
          } else if (is_single_dot(text)) {
            // 1.3. "." removes itself.
            url.path.resize(segment - 1);
            if (!slash) url.path += '/';
          } else if (url.scheme == "file" && segment == 1 && is_windows_drive_letter(text)) {
            // 1.4.1. A file URL's leading drive letter is normalised to "C:".
            url.path[segment + 1] = ':';
          }
          segment = kNoSegment;
          if (c == '?') {
            // 1.6. On to the query.
            url.query.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            // 1.7. On to the fragment.
            url.fragment.emplace();
            state = State::kFragment;
          }
        } else {
          // 2.3. Anything else is part of the segment, percent-encoded (the whole run at once).
          open_segment();
          const std::ptrdiff_t end = run_end(in, p, [special](char ch) {
            return ch == '/' || ch == '?' || ch == '#' || (special && ch == '\\');
          });
          detail::append_encoded(url.path, run(p, end), EncodeSet::kPath);
          p = end - 1;
        }
        break;
      }

      // Opaque path: everything up to "?" or "#", C0-control-encoded.
      case State::kOpaquePath:
        if (c == '?') {
          url.query.emplace();
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::kFragment;
        } else if (c == ' ') {
          // A space right before the query or fragment is encoded, so that it survives.
          if (next_is(p, '?') || next_is(p, '#')) {
            url.path += "%20";
          } else {
            url.path += ' ';
          }
        } else if (c != kEof) {
          detail::append_encoded(url.path, static_cast<unsigned char>(c), EncodeSet::kC0Control);
        }
        break;

      // Query: up to "#"; special schemes also encode "'".
      case State::kQuery:
        if (c == '#') {
          url.fragment.emplace();
          state = State::kFragment;
        } else if (c != kEof) {
          const std::ptrdiff_t end = run_end(in, p, [](char ch) { return ch == '#'; });
          detail::append_encoded(*url.query, run(p, end),
                                 special ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
          p = end - 1;
        }
        break;

      // Fragment: the rest of the input.
      case State::kFragment:
        if (c != kEof) {
          detail::append_encoded(*url.fragment, run(p, n), EncodeSet::kFragment);
          p = n - 1;
        }
        break;
    }
    if (p >= n) break;
  }
  return url;
}

}  // namespace ferroway::url
