/*
 * Checks three text rules of the bridge: decoding a page's message into id, command and arguments,
 * splitting a command into service and name, and telling whether a URL is of the local origin. The
 * first two are separate steps: decode_page_call() accepts a bare "x" as command, and
 * split_command_name() is what demands the `plugin:service|command` form. Refused messages are
 * compared by their full error text, so each must fail for its own reason.
 */
#include "framework/bridge/page_call.h"

#include <gtest/gtest.h>

#include <string>

namespace ferroway::framework::bridge {
namespace {

TEST(PageCall, DecodesAWellFormedCall) {
  auto call = decode_page_call(R"({"id":7,"cmd":"plugin:window|show","args":{"label":"main"}})");
  ASSERT_TRUE(call.ok()) << call.error().message;
  EXPECT_EQ(call->id, 7u);
  EXPECT_EQ(call->command, "plugin:window|show");
  EXPECT_EQ(call->args, nlohmann::json({{"label", "main"}}));
}

// Both forms end as an empty object, so later code can look up keys without first testing for
// null.
TEST(PageCall, MissingOrNullArgumentsAreAnEmptyObject) {
  for (const char* body :
       {R"({"id":1,"cmd":"plugin:app|name"})", R"({"id":1,"cmd":"plugin:app|name","args":null})"}) {
    auto call = decode_page_call(body);
    ASSERT_TRUE(call.ok()) << body;
    EXPECT_TRUE(call->args.is_object());
    EXPECT_TRUE(call->args.empty());
  }
}

TEST(PageCall, RefusesMessagesThatAreNotCalls) {
  struct Case {
    std::string body;
    std::string why;
  };
  // Valid JSON followed by more text counts as "not JSON", while an array parses and is then "not
  // an object". The call id must be an unsigned integer, so -1, 1.5 and "1" all give "no call id".
  // An empty command is a "bad command name", but a missing one is "no command name".
  const Case cases[] = {
      {"", "not JSON"},
      {"{", "not JSON"},
      {"{\"id\":1,\"cmd\":\"x\"} trailing", "not JSON"},
      {"[]", "not an object"},
      {"\"text\"", "not an object"},
      {R"({"cmd":"plugin:app|name"})", "no call id"},
      {R"({"id":-1,"cmd":"plugin:app|name"})", "no call id"},
      {R"({"id":1.5,"cmd":"plugin:app|name"})", "no call id"},
      {R"({"id":"1","cmd":"plugin:app|name"})", "no call id"},
      {R"({"id":1})", "no command name"},
      {R"({"id":1,"cmd":5})", "no command name"},
      {R"({"id":1,"cmd":""})", "bad command name"},
      {R"({"id":1,"cmd":")" + std::string(kMaxCommandName + 1, 'a') + "\"}", "bad command name"},
      {R"({"id":1,"cmd":"plugin:app|name","args":[1]})", "arguments are not an object"},
      {R"({"id":1,"cmd":"plugin:app|name","args":"x"})", "arguments are not an object"},
  };
  for (const auto& c : cases) {
    auto call = decode_page_call(c.body);
    ASSERT_FALSE(call.ok()) << c.body;
    EXPECT_EQ(call.error().message, "invalid bridge message: " + c.why) << c.body.substr(0, 80);
  }
}

TEST(PageCall, DeepNestingIsRefusedBeforeTheRecursiveReaderSeesIt) {
  // A million nested arrays would exhaust the stack of a recursive parser.
  const std::string deep =
      R"({"id":1,"cmd":"x","args":{"a":)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}}";
  auto call = decode_page_call(deep);
  ASSERT_FALSE(call.ok());
  EXPECT_EQ(call.error().message, "invalid bridge message: nested too deeply");

  // Brackets inside strings do not count.
  const std::string quoted = R"({"id":1,"cmd":"x","args":{"a":")" + std::string(10'000, '[') + R"(\""}})";
  // The string also holds an escaped quote after its 10,000 brackets, so the depth count must
  // follow escapes to know where the string ends.
  EXPECT_TRUE(decode_page_call(quoted).ok());
}

TEST(PageCall, HugeMessagesAreRefusedUnread) {
  // Well-formed apart from its length: the filler alone equals the limit, and the JSON around it
  // pushes the body over.
  const std::string huge = R"({"id":1,"cmd":"x","args":{"a":")" + std::string(kMaxMessageBytes, 'a') + "\"}}";
  auto call = decode_page_call(huge);
  ASSERT_FALSE(call.ok());
  EXPECT_EQ(call.error().message, "invalid bridge message: too large");
}

TEST(CommandName, SplitsServiceAndCommand) {
  struct Case {
    const char* full;
    const char* service;  // nullptr: not a command name
    const char* command;
  };
  // The first bar divides the name, so `plugin:a|b|c` yields service `a` and command `b|c`.
  // Neither part may be empty, and the prefix is matched with its letter case.
  const Case cases[] = {
      {"plugin:window|show", "window", "show"},
      {"plugin:deep-link|get_current", "deep-link", "get_current"},
      {"plugin:a|b|c", "a", "b|c"},
      {"plugin:|show", nullptr, nullptr},
      {"plugin:window|", nullptr, nullptr},
      {"plugin:window", nullptr, nullptr},
      {"window|show", nullptr, nullptr},
      {"Plugin:window|show", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const auto name = split_command_name(c.full);
    if (!c.service) {
      EXPECT_FALSE(name.has_value()) << c.full;
      continue;
    }
    ASSERT_TRUE(name.has_value()) << c.full;
    EXPECT_EQ(name->service, c.service);
    EXPECT_EQ(name->command, c.command);
  }
}

TEST(LocalPage, SchemeAndHostOfTheLocalAssetOrigin) {
  struct Case {
    const char* url;
    bool local;
  };
  // The scheme matches in either letter case, but localhost must be the whole host: a longer host
  // that starts with it, or localhost in the path, does not count.
  const Case cases[] = {
      {"fwlocal://localhost/index.html", true},
      {"fwlocal://localhost", true},
      {"FWLOCAL://localhost/x", true},
      {"fwlocal://localhost:8080/x", true},  // the port is not part of the rule
      {"fwlocal://localhost.evil.example/x", false},
      {"fwlocal://evil.example/localhost", false},
      {"fwlocal://user@evil.example/", false},
      {"https://localhost/x", false},
      {"https://app.balvek.com/app", false},
      {"about:blank", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_page(c.url), c.local) << c.url;
}

}  // namespace
}  // namespace ferroway::framework::bridge
