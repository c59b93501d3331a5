#include "framework/bridge/args.h"

#include <gtest/gtest.h>

namespace ferroway::framework::args {
namespace {

using nlohmann::json;

TEST(Args, MissingRequiredKey) {
  auto url = required<std::string>(json::object(), "url", "open_url");
  ASSERT_FALSE(url.ok());
  EXPECT_EQ(url.error().message, "command open_url missing required key url");
}

TEST(Args, WrongKindCarriesTheReadersDescription) {
  struct Case {
    json args;
    std::string expected;
  };
  const Case cases[] = {
      {{{"url", 5}},
       "invalid args `url` for command `open_url`: [json.exception.type_error.302] type must be "
       "string, but is number"},
      {{{"url", nullptr}},
       "invalid args `url` for command `open_url`: [json.exception.type_error.302] type must "
       "be string, but is null"},
      {{{"url", json::array()}},
       "invalid args `url` for command `open_url`: [json.exception.type_error.302] type "
       "must be string, but is array"},
  };
  for (const auto& c : cases) {
    auto url = required<std::string>(c.args, "url", "open_url");
    ASSERT_FALSE(url.ok()) << c.args;
    EXPECT_EQ(url.error().message, c.expected);
  }
}

TEST(Args, IntegersAreNeitherTruncatedNorWrapped) {
  struct Case {
    json value;
    bool ok;
  };
  const Case cases[] = {{7, true},   {0, true},    {4294967295u, true}, {4294967296u, false},
                        {-1, false}, {1.5, false}, {"7", false},        {true, false}};
  for (const auto& c : cases) {
    auto rid = required<std::uint32_t>(json{{"rid", c.value}}, "rid", "close");
    EXPECT_EQ(rid.ok(), c.ok) << c.value;
    if (!rid.ok()) {
      EXPECT_TRUE(rid.error().message.starts_with("invalid args `rid` for command `close`: "));
    }
  }
  auto negative = required<std::int64_t>(json{{"n", -5}}, "n", "c");
  ASSERT_TRUE(negative.ok());
  EXPECT_EQ(*negative, -5);
}

TEST(Args, OptionalKeys) {
  auto absent = optional<std::string>(json::object(), "with", "open_url");
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent->has_value());
  auto null = optional<std::string>(json{{"with", nullptr}}, "with", "open_url");
  ASSERT_TRUE(null.ok());
  EXPECT_FALSE(null->has_value());
  auto present = optional<std::string>(json{{"with", "firefox"}}, "with", "open_url");
  ASSERT_TRUE(present.ok());
  EXPECT_EQ(present->value(), "firefox");
  auto wrong = optional<std::string>(json{{"with", false}}, "with", "open_url");
  ASSERT_FALSE(wrong.ok());
  EXPECT_TRUE(wrong.error().message.starts_with("invalid args `with` for command `open_url`: "));
}

TEST(Args, ListsAndObjects) {
  auto paths = required<std::vector<std::string>>(json{{"paths", {"a", "b"}}}, "paths", "join");
  ASSERT_TRUE(paths.ok());
  EXPECT_EQ(*paths, (std::vector<std::string>{"a", "b"}));
  auto mixed = required<std::vector<std::string>>(json{{"paths", {"a", 1}}}, "paths", "join");
  ASSERT_FALSE(mixed.ok());
  EXPECT_TRUE(mixed.error().message.starts_with("invalid args `paths` for command `join`: "));
  auto object = required<Object>(json{{"options", {{"title", "x"}}}}, "options", "notify");
  ASSERT_TRUE(object.ok());
  auto not_object = required<Object>(json{{"options", "x"}}, "options", "notify");
  ASSERT_FALSE(not_object.ok());
  EXPECT_EQ(
      not_object.error().message,
      "invalid args `options` for command `notify`: [json.exception.type_error.302] type must be object, but "
      "is string");
}

TEST(Args, ChannelReferences) {
  CommandContext context;
  auto channel = args::channel(json{{"onEvent", "__fw_channel__:42"}}, "onEvent", "download", context);
  ASSERT_TRUE(channel.ok());
  EXPECT_EQ(channel->id(), 42u);
  for (const json& bad :
       {json("__fw_channel__:"), json("__fw_channel__:4x"), json("42"), json(42), json(nullptr)}) {
    auto refused = args::channel(json{{"onEvent", bad}}, "onEvent", "download", context);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_TRUE(refused.error().message.starts_with("invalid args `onEvent` for command `download`: "))
        << bad;
  }
  auto missing = args::channel(json::object(), "onEvent", "download", context);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "command download missing required key onEvent");
}

}  // namespace
}  // namespace ferroway::framework::args
