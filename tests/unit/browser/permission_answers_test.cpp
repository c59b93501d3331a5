#include "integration/browser/permission_answers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "integration/browser/permission_texts.h"

namespace ferroway::integration {
namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "ferroway-answers-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
};

TEST(PermissionAnswers, KeptPerOriginAndKeyAcrossReaders) {
  Folder folder;
  const fs::path file = permission_answers_file(folder.path / "com.example.app");
  const std::string site = "https://app.example.com";
  EXPECT_EQ(PermissionAnswers(file).answer(site, {"camera"}), Answer::Ask) << "before any file exists";
  ASSERT_TRUE(PermissionAnswers(file).remember(site, {"camera", "microphone"}, true));
  ASSERT_TRUE(PermissionAnswers(file).remember(site, {"location"}, false));
  ASSERT_TRUE(PermissionAnswers(file).remember("https://other.example.com:8443", {"camera"}, false));

  const PermissionAnswers later(file);  // another window, or the next run
  const struct {
    std::string origin;
    std::vector<std::string> keys;
    Answer answer;
  } cases[] = {
      {site, {"camera"}, Answer::Allow},
      {site, {"camera", "microphone"}, Answer::Allow},
      {site, {"location"}, Answer::Block},
      {site, {"camera", "location"}, Answer::Block},  // one refusal refuses the whole request
      {site, {"camera", "screen"}, Answer::Ask},      // part never asked: asked again
      {site, {"clipboard"}, Answer::Ask},
      {"https://other.example.com:8443", {"camera"}, Answer::Block},
      {"https://other.example.com", {"camera"}, Answer::Ask},  // another port is another origin
      {"http://app.example.com", {"camera"}, Answer::Ask},
      {site, {}, Answer::Ask},
  };
  for (const auto& c : cases)
    EXPECT_EQ(later.answer(c.origin, c.keys), c.answer) << c.origin << " " << c.keys.size();

  ASSERT_TRUE(later.remember(site, {"location"}, true));  // changed mind: the new answer replaces it
  EXPECT_EQ(later.answer(site, {"location"}), Answer::Allow);
  EXPECT_EQ(later.answer(site, {"camera"}), Answer::Allow);
  // Nothing but the file itself is left behind in the folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(file.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(PermissionAnswers, ADamagedFileHoldsNoAnswersAndIsReplacedWhole) {
  Folder folder;
  const fs::path file = permission_answers_file(folder.path);
  for (const char* damaged :
       {"{\"https://a.example\": {\"camera\": tr", "[1, 2]", "{\"https://a.example\": 3}",
        "{\"https://a.example\": {\"camera\": \"yes\"}}"}) {
    std::ofstream(file, std::ios::trunc) << damaged;
    const PermissionAnswers answers(file);
    EXPECT_EQ(answers.answer("https://a.example", {"camera"}), Answer::Ask) << damaged;
    ASSERT_TRUE(answers.remember("https://a.example", {"location"}, true)) << damaged;
    EXPECT_EQ(answers.answer("https://a.example", {"location"}), Answer::Allow) << damaged;
  }
}

TEST(PermissionAnswers, OnlyWebPagesAreAskedAndTheOriginIsTheirs) {
  const struct {
    std::string page;
    std::optional<std::string> origin;
  } cases[] = {
      {"https://App.Example.com:443/app?x=1#y", "https://app.example.com"},
      {"https://localhost:8443/app", "https://localhost:8443"},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"fwlocal://localhost/index.html", std::nullopt},
      {"about:blank", std::nullopt},
      {"data:text/html,<p>x</p>", std::nullopt},
      {"file:///home/user/page.html", std::nullopt},
      {"", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(askable_origin(c.page), c.origin) << c.page;
}

TEST(PermissionPromptText, NamesTheOriginAndEveryWish) {
  EXPECT_EQ(permission_prompt_text("https://a.example", {Permission::Location}),
            "https://a.example quiere conocer tu ubicación");
  EXPECT_EQ(permission_prompt_text("https://a.example", {Permission::Camera, Permission::Microphone}),
            "https://a.example quiere usar tu cámara y usar tu micrófono");
  EXPECT_EQ(permission_prompt_text("https://a.example:8443", {Permission::Screen}),
            "https://a.example:8443 quiere compartir tu pantalla");
}

}  // namespace
}  // namespace ferroway::integration
