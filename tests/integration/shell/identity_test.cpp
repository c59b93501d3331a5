// Every top-level document of the MainWindow finds __BALVEK_CONTAINER__ already set, also after a
// navigation; frames do not get it.
#include <gtest/gtest.h>

#include "harness.h"

namespace ferroway::testing {
namespace {

TEST(Identity, TopDocumentsGetItOnEveryLoadAndFramesNever) {
  StandIn server;
  ShellProcess shell;
  // The start page reports, then goes on to another page of the app, which reports again.
  shell.start(server.origin() + "/app?then=/app/second", server.origin() + "/app?panel=tavon");

  const auto first = server.wait_report([](const json& r) {
    return r["page"] == "app" && r["href"] != nullptr &&
           r["href"].get<std::string>().find("then=") != std::string::npos;
  });
  const auto second = server.wait_report([](const json& r) {
    return r["page"] == "app" && r["href"] != nullptr &&
           r["href"].get<std::string>().ends_with("/app/second");
  });
  ASSERT_TRUE(first) << shell.stderr_text();
  ASSERT_TRUE(second) << shell.stderr_text();

  const json expected = {{"product", "Ferroway"}, {"version", "0.1.0"}, {"channel", "unsigned"}};
  const json strings = {{"product", "string"}, {"version", "string"}, {"channel", "string"}};
  for (const auto& report : {*first, *second}) {
    EXPECT_EQ(report["container"], expected) << report.dump();
    EXPECT_EQ(report["types"], strings) << report.dump();
  }

  // The pages hold a same-origin frame (the first page may leave before its frame loads): no frame
  // saw the identity.
  ASSERT_TRUE(eventually([&] {
    int frames = 0;
    for (const auto& r : server.reports()) frames += r["page"] == "frame";
    return frames >= 1;
  }));
  for (const auto& r : server.reports()) {
    if (r["page"] == "frame") {
      EXPECT_TRUE(r["container"].is_null()) << r.dump();
    }
  }
}

}  // namespace
}  // namespace ferroway::testing
