// The build step that resolves the capability: reproducible output, and a refusal to build from a
// vocabulary or capability that names something unknown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kGenerator = fs::path(FERROWAY_BIN_DIR) / "gen_permissions";

// Reads in binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns the status from std::system, which is meant to be compared with 0 and not read as an
// exit code. Error output is discarded because some runs are expected to fail.
int run(const fs::path& conf, const fs::path& out) {
  const std::string cmd =
      kGenerator.string() + " '" + conf.string() + "' default '" + out.string() + "' 2>/dev/null";
  return std::system(cmd.c_str());
}

class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's
    // directories.
    dir_ = fs::temp_directory_path() / ("gen_permissions_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A one-service vocabulary and a capability granting the given entry.
  fs::path small_conf(const std::string& capability_entry) {
    const fs::path conf = dir_ / "conf";
    fs::create_directories(conf / "permissions");
    fs::create_directories(conf / "capabilities");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the generator reads it.
    std::ofstream(conf / "permissions" / "x.json")
        << R"({"service": "x", "prefix": "x", "commands": ["run"], "default": ["allow-run"]})";
    // The entry is inserted as raw JSON, so callers pass a quoted string or an object. A second
    // call overwrites the file.
    std::ofstream(conf / "capabilities" / "default.json")
        << R"({"identifier": "default", "windows": ["main"], "permissions": [)" << capability_entry << "]}";
    return conf;
  }

  fs::path dir_;
};

TEST_F(Generator, SameInputGivesTheSameSource) {
  const fs::path conf = fs::path(FERROWAY_SOURCE_DIR) / "conf";
  ASSERT_EQ(run(conf, dir_ / "a.cpp"), 0);
  ASSERT_EQ(run(conf, dir_ / "b.cpp"), 0);
  const std::string a = read(dir_ / "a.cpp");
  // Without this, two missing or empty outputs would compare as equal.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, read(dir_ / "b.cpp"));
}

TEST_F(Generator, RefusesUnknownNames) {
  // The control case: the small configuration builds with a known entry, so the failures below
  // come from the entry alone. They cover an unknown command, an unknown service and an unknown
  // name in object form.
  EXPECT_EQ(run(small_conf(R"("x:default")"), dir_ / "ok.cpp"), 0);
  for (const char* entry : {R"("x:allow-walk")", R"("y:default")", R"({"identifier": "x:deny-runs"})"}) {
    EXPECT_NE(run(small_conf(entry), dir_ / "bad.cpp"), 0) << entry;
  }
}

}  // namespace
