// Downloads the page starts, each checked on disk in the test's download folder and on the test's
// notification server; a click on a finished download's notification shows the file in the file
// manager.
#include <set>

#include "integration/browser/browser_fixture.h"
#include "integration/browser/browser_texts.h"

namespace ferroway::bridge_engine {
namespace {

std::string file_uri(const fs::path& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string text = uri ? uri : "";
  g_free(uri);
  return text;
}

// Everything in folder, hidden files included.
std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& e : fs::directory_iterator(folder, ignored)) names.insert(e.path().filename().string());
  return names;
}

// A click on a link the page makes: an attachment when only href is given.
std::string click(const std::string& href, const std::string& download = "") {
  return "const a = document.createElement('a'); a.href = " + href + ";" +
         (download.empty() ? "" : "a.download = " + json(download).dump() + ";") +
         "document.body.append(a); a.click(); a.remove();";
}
// The calls of method the fake peers have received, once there are count of them (fewer after the
// time-out); the engine goes on meanwhile.
std::vector<json> calls(const std::string& method, std::size_t count) {
  std::vector<json> found;
  spin_until(
      [&] {
        found = desktop().peer.calls(method, count, std::chrono::seconds(0));
        return found.size() >= count;
      },
      std::chrono::seconds(30));
  return found;
}

std::string attachment(const std::string& name) {
  return click("'/download?name=' + encodeURIComponent(" + json(name).dump() + ")");
}

using Downloads = MainWindow;

TEST_F(Downloads, EachEndsAsAFileOfItsOwnOrNoneAndTheUserIsTold) {
  const struct {
    std::string what;
    std::string script;
    std::string stored;   // the file's name in the folder; empty: no file
    std::string content;  // or, for a failure, the start of the notification's body
  } cases[] = {
      {"an attachment", attachment("report.pdf"), "report.pdf", "stand-in download\n"},
      {"the same name again", attachment("report.pdf"), "report (1).pdf", "stand-in download\n"},
      {"an <a download> of a blob",
       click("URL.createObjectURL(new Blob(['made by the page\\n'], {type: 'text/plain'}))", "notes.txt"),
       "notes.txt", "made by the page\n"},
      {"a name with ../ and a control character", attachment("../../evil\x01name.txt"), "evil_name.txt",
       "stand-in download\n"},
      {"a hidden name", click("URL.createObjectURL(new Blob(['dot\\n']))", ".profile"), "profile", "dot\n"},
      {"a body cut half way", click("'/cut?name=cut.bin'"), "", "cut.bin: "},
  };
  show("<!doctype html><body>downloads</body>");
  std::set<std::string> expected_files;
  std::size_t notified = desktop().peer.calls("Notify", 0, std::chrono::seconds(0)).size();
  std::size_t revealed = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    page(c.script);
    const auto notices = calls("Notify", notified + 1);
    ASSERT_EQ(notices.size(), notified + 1) << "no notification";
    const json notice = notices[notified++];
    EXPECT_EQ(notice["app_name"], "Ferroway");
    if (c.stored.empty()) {
      EXPECT_EQ(notice["summary"], integration::kDownloadFailed);
      EXPECT_TRUE(notice["body"].get<std::string>().starts_with(c.content)) << notice["body"];
      EXPECT_GT(notice["body"].get<std::string>().size(), c.content.size()) << "no reason given";
      EXPECT_EQ(notice["actions"], json::array());
    } else {
      EXPECT_EQ(notice["summary"], integration::kDownloadFinished);
      EXPECT_EQ(notice["body"], c.stored);
      EXPECT_EQ(notice["actions"], json::array({"default", integration::kDownloadShow}));
      expected_files.insert(c.stored);
      EXPECT_EQ(testing::read_file(desktop().downloads / c.stored), c.content);
      // The fake server clicks it at once: the file manager is asked to show exactly that file.
      const auto shows = calls("ShowItems", revealed + 1);
      ASSERT_EQ(shows.size(), revealed + 1) << "the file manager was not asked";
      EXPECT_EQ(shows[revealed++]["uris"], json::array({file_uri(desktop().downloads / c.stored)}));
    }
    // Nothing else is left in the folder: no partial file, no temporary name.
    EXPECT_EQ(entries(desktop().downloads), expected_files);
  }
}

}  // namespace
}  // namespace ferroway::bridge_engine
