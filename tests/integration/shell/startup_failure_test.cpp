// Start-up failures end the program with one line on stderr and a failure status, before any
// window exists; the URL checks run before the web engine (and its data folder) are touched.
#include <gtest/gtest.h>

#include "harness.h"

namespace ferroway::testing {
namespace {

struct FailureCase {
  const char* name;
  std::string app_url;
  std::string panel_url;
  std::string message_start;  // the line's beginning; the policy adds the compared values after it
  std::vector<std::string> unset_env = {};
  std::string host = "localhost";
  std::optional<fs::path> cert = {};
};

void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << c.name;
}

class StartupFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StartupFailure, StopsWithItsMessage) {
  const auto& c = GetParam();
  ShellProcess shell;
  shell.start(c.app_url, c.panel_url, {}, c.unset_env, c.host, c.cert);
  const auto status = shell.child->wait_exit();
  ASSERT_TRUE(status) << "the shell kept running";
  EXPECT_EQ(*status, 1);
  const std::string err = shell.stderr_text();
  EXPECT_TRUE(err.starts_with(c.message_start)) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  // The web engine never started: it would have made its data folder.
  EXPECT_FALSE(fs::exists(shell.dir.path / "data" / "com.balvek.ferroway"));
}

const std::string kOk = "https://localhost:1/app";

INSTANTIATE_TEST_SUITE_P(
    Policy, StartupFailure,
    ::testing::Values(FailureCase{"PlainHttpAppUrl", "http://localhost:1/app", kOk + "?panel=tavon",
                                  "desktop URL must use https"},
                      FailureCase{"PlainHttpPanelUrl", kOk, "http://localhost:1/app?panel=tavon",
                                  "desktop URL must use https"},
                      FailureCase{"OtherHost", "https://sub.localhost/app", kOk,
                                  "desktop URL must stay on the configured host"},
                      FailureCase{"PathOutsideTheAllowlist", "https://localhost/app/../admin", kOk,
                                  "desktop URL path must be allowlisted"},
                      FailureCase{"NotAUrl", "app", kOk, "valid configured desktop URL"},
                      // Past the checks, the framework cannot start without a display.
                      FailureCase{"NoDisplay",
                                  kOk,
                                  kOk,
                                  "error while running Balvek desktop shell: ",
                                  {"DISPLAY", "WAYLAND_DISPLAY"}},
                      FailureCase{"UnreadableCertificate",
                                  kOk,
                                  kOk,
                                  "error while running Balvek desktop shell: ",
                                  {},
                                  "localhost",
                                  fs::path("/nonexistent/localhost.pem")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ferroway::testing
