// Downloading an offer's package from a real server on loopback: the progress messages and their
// order, failures before and during the body, the request the server sees, and the size bound.

#include "integration/updater/download.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <sstream>

#include "base/http/http_client.h"
#include "integration/updater/check.h"
#include "integration/updater/update_server.h"
#include "integration/updater/update_texts.h"

namespace ferroway::integration::updater {
namespace {

using ferroway::testing::UpdateServer;
using nlohmann::json;

// Header pairs as a page sends them: an array of [name, value] arrays.
nlohmann::json pairs(std::initializer_list<std::pair<std::string, std::string>> list) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, value] : list) out.push_back(nlohmann::json::array({name, value}));
  return out;
}

class DownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ferroway::testing::clear_proxy_environment(); }

  UpdateOffer offer_for(const std::string& path) const {
    UpdateOffer offer;
    offer.current_version = "0.1.0";
    offer.version = "0.2.0";
    offer.download_url = server.url(path);
    offer.signature = "sig";
    offer.request.transport.insecure_transport = true;  // the server speaks plain http
    return offer;
  }

  Result<std::string> download(const UpdateOffer& offer, const DownloadArgs& args = {},
                               std::uint64_t bound = kMaxPackageBytes) {
    messages.clear();
    return download_package(
        offer, args, [&](const std::string& text) { messages.push_back(json::parse(text)); }, bound);
  }

  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m["event"]);
    return out;
  }
  std::uint64_t progress_total() const {
    std::uint64_t total = 0;
    for (const auto& m : messages) {
      if (m["event"] == "Progress") total += m["data"]["chunkLength"].get<std::uint64_t>();
    }
    return total;
  }

  UpdateServer server;
  std::vector<json> messages;
};

// This process's open TCP connections whose far end is the given port on loopback: what a transfer that
// was never cleaned up keeps open. Counted from the kernel's table rather than from all descriptors, which
// the desktop's proxy resolver, its settings and its bus connection open and close on threads of their own.
std::size_t connections_to(int port) {
  std::set<std::string> own;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with("socket:[")) own.insert(target.substr(8, target.size() - 9));
  }
  char far_port[8];
  std::snprintf(far_port, sizeof far_port, ":%04X", port);
  std::size_t n = 0;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
      // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
      std::istringstream fields(line);
      std::string slot, local, remote, skip, inode;
      fields >> slot >> local >> remote;
      for (int i = 0; i < 6; ++i) fields >> skip;
      fields >> inode;
      if (remote.ends_with(far_port) && own.contains(inode)) ++n;
    }
  }
  return n;
}

// While it lives, the process's address space may grow by room and no more: a large reservation then
// fails as it does on a system without the memory.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(std::uint64_t room) {
    getrlimit(RLIMIT_AS, &saved_);
    std::uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit tight = saved_;
    tight.rlim_cur = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + room;
    setrlimit(RLIMIT_AS, &tight);
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }

 private:
  rlimit saved_{};
};

std::string package_of(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) % 251);
  return bytes;
}

TEST_F(DownloadTest, ProgressWithAndWithoutContentLength) {
  const std::string package = package_of(300'000);
  server.put("p.bin", package);
  for (const char* route : {"/file/p.bin", "/chunked/p.bin"}) {
    SCOPED_TRACE(route);
    const bool announced = std::string(route) == "/file/p.bin";
    const auto bytes = download(offer_for(route));
    ASSERT_TRUE(bytes.ok()) << bytes.error().message;
    EXPECT_EQ(*bytes, package);
    ASSERT_GE(messages.size(), 3u);
    // "Started" once, before the first chunk; "Progress" per chunk; "Finished" once, last.
    EXPECT_EQ(messages.front(),
              json({{"event", "Started"},
                    {"data", {{"contentLength", announced ? json(300'000) : json(nullptr)}}}}));
    EXPECT_EQ(messages.back(), json({{"event", "Finished"}}));
    for (size_t i = 1; i + 1 < messages.size(); ++i) {
      EXPECT_EQ(messages[i]["event"], "Progress");
      EXPECT_GT(messages[i]["data"]["chunkLength"].get<std::uint64_t>(), 0u);
    }
    EXPECT_EQ(progress_total(), package.size());
  }
}

TEST_F(DownloadTest, EmptyPackageOnlyFinishes) {
  server.put("empty.bin", "");
  const auto bytes = download(offer_for("/file/empty.bin"));
  ASSERT_TRUE(bytes.ok()) << bytes.error().message;
  EXPECT_TRUE(bytes->empty());
  EXPECT_EQ(events(), std::vector<std::string>{"Finished"});
}

TEST_F(DownloadTest, Failures) {
  server.put("p.bin", package_of(200'000));
  struct Case {
    std::string path;
    std::string error;
    bool started;  // progress was reported before the failure
  };
  const std::vector<Case> cases = {
      {"/status/404", "`Download request failed with status: 404 Not Found`", false},
      {"/status/500", "`Download request failed with status: 500 Internal Server Error`", false},
      {"/broken/p.bin", "request or response body error for url (" + server.url("/broken/p.bin") + ")", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto bytes = download(offer_for(c.path));
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().message, c.error);
    if (c.started) {
      ASSERT_FALSE(messages.empty());
      EXPECT_EQ(messages.front()["event"], "Started");
      EXPECT_NE(events().back(), "Finished");
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
  const std::string dead = "http://127.0.0.1:" + std::to_string(ferroway::testing::free_port()) + "/p.bin";
  UpdateOffer unreachable = offer_for("/");
  unreachable.download_url = dead;
  EXPECT_EQ(download(unreachable).error().message, "error sending request for url (" + dead + ")");
}

TEST_F(DownloadTest, RequestTakesTheOffersSettingsOrTheCallsReplacements) {
  server.put("p.bin", "package");
  const auto headers_of = [](const json& request) {
    http::HeaderPairs pairs;
    for (const auto& pair : request["headers"]) {
      const std::string name = pair[0];
      if (name != "Host") pairs.emplace_back(name, pair[1]);
    }
    return pairs;
  };
  UpdateOffer offer = offer_for("/file/p.bin");
  offer.request.headers = {{"X-From-Check", "1"}};
  ASSERT_TRUE(download(offer).ok());
  EXPECT_EQ(headers_of(server.requests().back()),
            (http::HeaderPairs{{"User-Agent", std::string(kUserAgent)},
                               {"X-From-Check", "1"},
                               {"Accept", "application/octet-stream"}}));

  // Replacement pairs, a repeated name sent repeatedly, the page's Accept kept.
  DownloadArgs args = *read_download_args(
      json{{"headers", pairs({{"X-Rep", "a"}, {"X-Rep", "b"}, {"Accept", "*/*"}})}}, "download");
  ASSERT_TRUE(download(offer, args).ok());
  EXPECT_EQ(headers_of(server.requests().back()),
            (http::HeaderPairs{
                {"User-Agent", std::string(kUserAgent)}, {"X-Rep", "a"}, {"X-Rep", "b"}, {"Accept", "*/*"}}));
  EXPECT_EQ(download(offer, *read_download_args(json{{"headers", pairs({{"X", "a\rb"}})}}, "download"))
                .error()
                .message,
            texts::kInvalidHeaderValue);

  // The call's time-out replaces the offer's.
  server.put("slow.bin", "x");
  UpdateOffer slow = offer_for("/slow/30000/slow.bin");
  const auto start = std::chrono::steady_clock::now();
  const auto timed_out = download(slow, *read_download_args(json{{"timeout", 1000}}, "download"));
  EXPECT_FALSE(timed_out.ok());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(DownloadTest, PackagesBeyondTheBoundAreRefused) {
  server.put("p.bin", package_of(50'000));
  // Announced too large: refused before any progress message.
  const auto announced = download(offer_for("/file/p.bin"), {}, 10'000);
  EXPECT_EQ(announced.error().message,
            "request or response body error for url (" + server.url("/file/p.bin") + ")");
  EXPECT_TRUE(messages.empty());
  // Growing too large without an announcement: stopped, no "Finished".
  const auto streamed = download(offer_for("/chunked/p.bin"), {}, 10'000);
  EXPECT_EQ(streamed.error().message,
            "request or response body error for url (" + server.url("/chunked/p.bin") + ")");
  EXPECT_LE(progress_total(), 10'000u);
  EXPECT_TRUE(messages.empty() || events().back() != "Finished");
}

// An exception thrown while libcurl reads the answer (an allocation that fails, say) ends that
// transfer as a failure: it never unwinds through libcurl, whose clean-up would be skipped and whose
// connections would stay open.
TEST_F(DownloadTest, AnExceptionInAReceiverEndsTheTransferAsAFailure) {
  server.put("p.bin", package_of(300'000));
  http::Request request;
  request.url = server.url("/file/p.bin");
  ASSERT_FALSE(http::get(request, http::Receiver{}).failure.has_value());
  ASSERT_EQ(connections_to(server.port()), 0u) << "a finished transfer keeps its connection";
  for (const bool in_head : {true, false}) {
    SCOPED_TRACE(in_head ? "in the head" : "in the body");
    http::Receiver receiver;
    receiver.on_head = [&](const http::ResponseHead&) {
      if (in_head) throw std::bad_alloc();
      return true;
    };
    std::size_t open_while_receiving = 0;
    receiver.on_chunk = [&](std::string_view) -> bool {
      open_while_receiving = connections_to(server.port());
      throw std::bad_alloc();
    };
    for (int attempt = 0; attempt < 10; ++attempt) {
      http::Outcome outcome;
      ASSERT_NO_THROW(outcome = http::get(request, receiver));
      ASSERT_TRUE(outcome.failure.has_value());
      EXPECT_EQ(http::describe(*outcome.failure),
                "request or response body error for url (" + request.url + ")");
    }
    // The count sees a transfer's connection while it is open.
    EXPECT_EQ(open_while_receiving, in_head ? 0u : 1u);
  }
  EXPECT_EQ(connections_to(server.port()), 0u);
}

// A server may announce any length up to the bound; what it sends is what is kept. Announcing 2 GiB
// where the memory is not there fails that download with a text, like any body that breaks off.
TEST_F(DownloadTest, AnAnnouncedLengthIsNotReservedAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves its own address space";
#endif
  server.put("p.bin", package_of(100'000));
  const std::string route = "/announce/" + std::to_string(kMaxPackageBytes - 1) + "/p.bin";
  Result<std::string> bytes = Error{"not run"};
  {
    AddressSpaceLimit limit(std::uint64_t{512} << 20);
    ASSERT_NO_THROW(bytes = download(offer_for(route)));
  }
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error().message, "request or response body error for url (" + server.url(route) + ")");
  EXPECT_EQ(progress_total(), 100'000u);
}

}  // namespace
}  // namespace ferroway::integration::updater
