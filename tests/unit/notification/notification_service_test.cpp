// The "notification" service's commands against a recording toaster: the options are type-checked
// key by key with the bridge's texts, the toast gets the product name when the page gave no title,
// and the permission commands always grant.
#include "integration/notification/notification_service.h"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "integration/notification/notification_script.h"
#include "integration/notification/toaster.h"

namespace ferroway::integration {
namespace {

using nlohmann::json;

// Keeps every toast it is handed and answers with success, or with the error text a test has put
// into failure.
class RecordingToaster : public Toaster {
 public:
  Result<void> show(const Toast& toast) override {
    // Guards the list in case show runs on another thread; the tests read it without the lock
    // after their calls have returned.
    std::lock_guard lock(mutex);
    // The toast is recorded before the outcome is chosen, so a failing call leaves an entry too.
    shown.push_back(toast);
    return failure ? Result<void>(Error{*failure}) : Result<void>();
  }
  std::mutex mutex;
  std::vector<Toast> shown;
  std::optional<std::string> failure;
};

class NotificationService : public ::testing::Test {
 protected:
  // The toaster member has its initializer run before this body, so the service and the tests
  // share one recorder.
  NotificationService() {
    // The name serves as the title when a page gives none, and the identifier travels with each
    // toast.
    config.identity.product_name = "Ferroway";
    config.identity.identifier = "com.balvek.ferroway";
    DesktopOs os;
    os.toaster = toaster;
    service = make_notification_service(config, os);
  }

  // Calls the command function straight from the service's table, without bridge or permission
  // check. An unknown command name throws from at() and fails the test.
  framework::CommandResult call(const std::string& command, const json& args) {
    framework::CommandContext context;
    return service.commands.at(command)(args, context);
  }

  // Wraps the value as the "options" argument and reduces the outcome to one text, so refusals can
  // be compared as a table.
  std::string notify_refusal(const json& options) {
    auto result = call("notify", {{"options", options}});
    return result.ok() ? "ok" : result.error().message;
  }

  config::ShellConfig config;
  std::shared_ptr<RecordingToaster> toaster = std::make_shared<RecordingToaster>();
  framework::Service service;
};

TEST_F(NotificationService, ImplementsTheThreeCommandsAndAddsItsPageScript) {
  EXPECT_EQ(service.name, "notification");
  std::vector<std::string> names;
  for (const auto& [name, fn] : service.commands) names.push_back(name);
  // The names are compared in the order the command table yields them, which is alphabetical here.
  EXPECT_EQ(names, (std::vector<std::string>{"is_permission_granted", "notify", "request_permission"}));
  ASSERT_EQ(service.page_scripts.size(), 1u);
  EXPECT_EQ(service.page_scripts[0], kNotificationPageScript);
  // Looks for the assignment itself, since the script has an effect on pages just when it replaces
  // the browser's own Notification.
  EXPECT_NE(service.page_scripts[0].find("window.Notification = Notification"), std::string::npos);

  auto granted = call("request_permission", json::object());
  ASSERT_TRUE(granted.ok());
  // The two permission commands answer in different kinds: a text for the request and a boolean
  // for the query.
  EXPECT_EQ(*granted, "granted");
  auto is_granted = call("is_permission_granted", json::object());
  ASSERT_TRUE(is_granted.ok());
  EXPECT_EQ(*is_granted, true);
}

TEST_F(NotificationService, NotifyHandsTheToastOverAndAnswersNull) {
  auto answer = call("notify", {{"options", {{"title", "Hi"}, {"body", "There"}, {"sound", "Mail"}}}});
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_TRUE(answer->is_null());
  // An empty object: the product name, no body, no sound; unlisted keys and nulls are ignored.
  ASSERT_TRUE(call("notify", {{"options", json::object()}}).ok());
  // A null title counts as absent, so the product name is used, and "whatever" is passed over
  // without a type check.
  ASSERT_TRUE(call("notify", {{"options", {{"title", nullptr}, {"whatever", {1, 2}}}}}).ok());
  // Keys that change nothing on the desktop still pass when they have the right kind.
  ASSERT_TRUE(call("notify", {{"options",
                               {{"id", -2147483648LL},
                                {"schedule", {{"at", {{"date", "2030-01-01T00:00:00Z"}}}}},
                                {"actionTypeId", "reply"},
                                {"inboxLines", {"a", "b"}},
                                {"attachments", {{{"id", "a"}, {"url", "https://example.com/a.png"}}}},
                                {"extra", {{"k", 1}}},
                                {"groupSummary", true},
                                {"silent", false}}}})
                  .ok());

  // Four calls succeeded above, so each of them handed over exactly one toast.
  ASSERT_EQ(toaster->shown.size(), 4u);
  EXPECT_EQ(toaster->shown[0].title, "Hi");
  EXPECT_EQ(toaster->shown[0].body, "There");
  EXPECT_EQ(toaster->shown[0].sound, "Mail");
  EXPECT_EQ(toaster->shown[0].app_identifier, "com.balvek.ferroway");
  // Entries 1 to 3 come from the empty object, the null title and the long list of other keys.
  // None of them gave a title, body or sound, so all three must look alike.
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(toaster->shown[i].title, "Ferroway");
    EXPECT_EQ(toaster->shown[i].body, "");
    EXPECT_EQ(toaster->shown[i].sound, std::nullopt);
  }
}

TEST_F(NotificationService, RefusesOptionsOfTheWrongShapeWithTheBridgesTexts) {
  // Leaving out "options" is reported as a missing key, without the prefix that malformed options
  // get below.
  auto missing = call("notify", json::object());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "command notify missing required key options");

  const std::string prefix = "invalid args `options` for command `notify`: ";
  // A null for the whole options value is refused, though a null under a single key is ignored.
  // The part in parentheses is a JSON pointer to the offending place: a missing "url" is reported
  // at /attachments/0, a bad one at /attachments/0/url. A wrong element of "inboxLines" is
  // reported at the list, without its index. For "id", 2147483648 is one more than a signed 32-bit
  // integer can hold, while the lowest such value, -2147483648, passes in the test above.
  const std::vector<std::pair<json, std::string>> cases = {
      {"Hi", "[json.exception.type_error.302] type must be object, but is string"},
      {nullptr, "[json.exception.type_error.302] type must be object, but is null"},
      {json::array(), "[json.exception.type_error.302] type must be object, but is array"},
      {{{"title", 5}}, "[json.exception.type_error.302] (/title) type must be string, but is number"},
      {{{"body", true}}, "[json.exception.type_error.302] (/body) type must be string, but is boolean"},
      {{{"sound", {"Mail"}}}, "[json.exception.type_error.302] (/sound) type must be string, but is array"},
      {{{"id", "7"}}, "[json.exception.type_error.302] (/id) type must be number, but is string"},
      {{{"id", 1.5}}, "(/id) type must be integer, but is 1.5"},
      {{{"id", 2147483648LL}}, "(/id) integer 2147483648 out of range"},
      {{{"groupSummary", "yes"}},
       "[json.exception.type_error.302] (/groupSummary) type must be boolean, but is string"},
      {{{"schedule", "soon"}},
       "[json.exception.type_error.302] (/schedule) type must be object, but is string"},
      {{{"extra", {1}}}, "[json.exception.type_error.302] (/extra) type must be object, but is array"},
      {{{"inboxLines", {"a", 1}}},
       "[json.exception.type_error.302] (/inboxLines) type must be string, but is number"},
      {{{"inboxLines", "a"}}, "(/inboxLines) type must be array, but is string"},
      {{{"attachments", {{{"id", "a"}}}}},
       "[json.exception.out_of_range.403] (/attachments/0) key 'url' not found"},
      {{{"attachments", {{{"id", "a"}, {"url", "a.png"}}}}},
       "(/attachments/0/url) not an absolute URL: a.png"},
      {{{"attachments", {"a"}}},
       "[json.exception.type_error.302] (/attachments/0) type must be object, but is string"},
      {{{"ongoing", 1}}, "[json.exception.type_error.302] (/ongoing) type must be boolean, but is number"},
      {{{"iconColor", 0xff0000}},
       "[json.exception.type_error.302] (/iconColor) type must be string, but is number"},
  };
  for (const auto& [options, description] : cases) {
    // The prefix names both the argument and the command, so the table holds just the part that
    // differs.
    EXPECT_EQ(notify_refusal(options), prefix + description) << options;
  }
  // Checking comes before the hand-over, so a refused call never shows a partly filled toast.
  EXPECT_TRUE(toaster->shown.empty());
}

TEST_F(NotificationService, AFailureBeforeTheHandOverIsThePagesAndNothingElseIs) {
  // The options are valid here, so the error can come from the toaster alone.
  toaster->failure = "The system cannot find the file specified.";
  auto answer = call("notify", {{"options", json::object()}});
  ASSERT_FALSE(answer.ok());
  // The toaster's text reaches the page as it is, without the "invalid args" prefix.
  EXPECT_EQ(answer.error().message, "The system cannot find the file specified.");
}

}  // namespace
}  // namespace ferroway::integration
