// The build step: storage of identical files, the perfect-hash map, script hashes, reproducibility.
#include "assets/bundle_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "assets/source_hash.h"
#include "fixture_bundle.h"

namespace ferroway::codegen {
namespace {

namespace fs = std::filesystem;
using test_support::FixtureBundle;

// Four files hold three different contents, and the empty one counts as a content of its own.
TEST(BundleBuilder, IdenticalFilesAreStoredOnce) {
  FixtureBundle fixture({{"/a.txt", "same bytes"},
                         {"/b/a-copy.txt", "same bytes"},
                         {"/c.txt", "other bytes"},
                         {"/empty.txt", ""}});
  EXPECT_EQ(fixture.built.distinct_files, 3u);
  const auto* a = config::find_asset(fixture.bundle(), "/a.txt");
  const auto* copy = config::find_asset(fixture.bundle(), "/b/a-copy.txt");
  ASSERT_TRUE(a && copy);
  // Equal offsets show that both entries point at the same stored bytes, although each key keeps
  // its own entry.
  EXPECT_EQ(a->offset, copy->offset);
  EXPECT_EQ(config::get_asset(fixture.bundle(), "/b/a-copy.txt"), "same bytes");
  EXPECT_EQ(config::get_asset(fixture.bundle(), "/c.txt"), "other bytes");
  EXPECT_EQ(config::get_asset(fixture.bundle(), "/empty.txt"), "");
  // An empty file yields an empty value and a missing one yields nullopt, so callers can tell the
  // two apart.
  EXPECT_EQ(config::get_asset(fixture.bundle(), "/missing.txt"), std::nullopt);
}

// A perfect hash is free of collisions only for the keys it was built from. Any other string may
// still land on a used slot, so lookup has to compare the key as well; the absent keys below check
// that.
TEST(BundleBuilder, EveryKeyIsFoundAndNothingElse) {
  std::vector<SourceFile> files;
  for (int i = 0; i < 600; ++i)
    files.push_back({"/assets/chunk-" + std::to_string(i) + ".js", std::to_string(i)});
  files.push_back({"/", "root"});
  files.push_back({"/index.html", ""});
  FixtureBundle fixture(files);
  // Collects the entry addresses. As many distinct addresses as files means that no two of the 602
  // keys share an entry.
  std::set<const config::AssetEntry*> seen;
  for (const auto& f : files) {
    SCOPED_TRACE(f.key);
    const auto* e = config::find_asset(fixture.bundle(), f.key);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->key, f.key);
    seen.insert(e);
    EXPECT_EQ(config::get_asset(fixture.bundle(), f.key), f.bytes);
  }
  EXPECT_EQ(seen.size(), files.size());
  // Each string is close to a real key: one past the last number, one character short, no leading
  // "/", other letter case, and empty. Lookup takes keys exactly as stored and does not normalise
  // them.
  for (const char* absent :
       {"/assets/chunk-600.js", "/assets/chunk-1.j", "assets/chunk-1.js", "/INDEX.HTML", ""}) {
    EXPECT_EQ(config::find_asset(fixture.bundle(), absent), nullptr) << absent;
  }
  // With no files there are no slots to probe, and lookup must still answer null.
  FixtureBundle empty(std::vector<SourceFile>{});
  EXPECT_EQ(config::find_asset(empty.bundle(), "/index.html"), nullptr);
}

TEST(BundleBuilder, HashesScriptsAndInlineScripts) {
  FixtureBundle fixture({
      {"/b.js", "b()"},
      {"/a.mjs", "a()"},
      {"/style.css", "p{}"},
      {"/page.html", "<script>one()</script><SCRIPT type=module>two()</SCRIPT><script src=x.js></script>"},
      {"/plain.html", "<p>no scripts</p>"},
  });
  const auto& b = fixture.bundle();
  // Script files are hashed in key order, not input order: "/a.mjs" comes before "/b.js" although
  // it was added second. The stylesheet adds nothing.
  EXPECT_EQ(std::vector<std::string_view>(b.script_hashes.begin(), b.script_hashes.end()),
            (std::vector<std::string_view>{sha256_source("a()"), sha256_source("b()")}));
  // The document's inline scripts come first, in document order, followed by the script files. Tag
  // case does not matter, and the element with src adds no hash.
  EXPECT_EQ(config::policy_hashes(b, "/page.html"),
            (std::vector<std::string_view>{sha256_source("one()"), sha256_source("two()"),
                                           sha256_source("a()"), sha256_source("b()")}));
  // A document without inline scripts, or a key the bundle does not have, still gets the two
  // script file hashes.
  EXPECT_EQ(config::policy_hashes(b, "/plain.html").size(), 2u);
  EXPECT_EQ(config::policy_hashes(b, "/not-a-document.html").size(), 2u);
}

TEST(SourceHash, KnownDigest) {
  // SHA-256 of the empty string, Base64-encoded.
  EXPECT_EQ(sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // "'sha256-" is 8 characters, the Base64 of 32 bytes is 44, and the closing quote makes 53.
  EXPECT_EQ(sha256_source("x").size(), 53u);
}

// An element is skipped only when it has an attribute named exactly src, in any letter case;
// "data-src" or a value of "src" does not count. An empty element yields an empty script, while an
// unterminated one yields nothing.
TEST(SourceHash, FindsInlineScripts) {
  const std::pair<const char*, std::vector<std::string_view>> cases[] = {
      {"<script>a</script>", {"a"}},
      {"<script nonce=\"N\" type=\"module\">b</script >", {"b"}},
      {"<script src=\"x.js\"></script><script>c</script>", {"c"}},
      {"<script SRC=x.js>ignored</script>", {}},
      {"<script data-src=\"x\">d</script>", {"d"}},
      {"<script title=\"src\">e</script>", {"e"}},
      {"<scripts>f</scripts><script>g</script>", {"g"}},
      {"<script></script>", {""}},
      {"<script>unterminated", {}},
  };
  for (const auto& [html, scripts] : cases) EXPECT_EQ(inline_scripts(html), scripts) << html;
}

// Reads in binary mode so that no line ending is translated. A file that cannot be opened gives an
// empty string, which the caller rejects.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AssetCodegen, SameInputsGiveIdenticalOutputs) {
  // The process ID keeps test processes running at the same time out of each other's output.
  const fs::path out = fs::temp_directory_path() / ("ferroway-assets-repro-" + std::to_string(::getpid()));
  const std::string generator = FERROWAY_BIN_DIR "/ferroway-asset-codegen";
  const std::string command =
      generator + " " FERROWAY_SOURCE_DIR "/dist " + out.string() + " repro ferroway::test::repro_bundle";
  std::map<std::string, std::string> first;
  // Both runs write to the same paths, so the first run's bytes are kept in memory before the
  // second run overwrites the files.
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* ext : {".cpp", ".S", ".bin"}) {
      const std::string bytes = read(out / ("repro" + std::string(ext)));
      ASSERT_FALSE(bytes.empty());
      if (run == 0) {
        first[ext] = bytes;
      } else {
        EXPECT_EQ(bytes, first[ext]) << ext;
      }
    }
  }
  fs::remove_all(out);
}

}  // namespace
}  // namespace ferroway::codegen
