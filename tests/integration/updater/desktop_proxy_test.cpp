// The desktop's proxy setting, as GNOME keeps it (GSettings, here a key file in a private config folder
// read by glib-networking's GNOME resolver), carries the developer tool's check and download through a
// real proxy on loopback; the setting "none" goes direct, and a proxy the page names wins over the
// desktop's.

#include <gtest/gtest.h>

#include "base/base64.h"
#include "integration/updater/update_server.h"

namespace ferroway::integration::updater {
namespace {

using ferroway::testing::Child;
using ferroway::testing::kDevTool;
using ferroway::testing::ProxyProcess;
using ferroway::testing::read_file;
using ferroway::testing::TempDir;
using ferroway::testing::UpdateServer;
using nlohmann::json;
namespace fs = std::filesystem;

size_t count(const std::string& text, const std::string& what) {
  size_t found = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

class DesktopProxy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ferroway::testing::clear_proxy_environment(); }

  DesktopProxy()
      : certificate(ferroway::testing::make_certificate(keys.path, "localhost")), server(&certificate) {
    const fs::path pub = keys.path / "key.pub", sec = keys.path / "key.sec", file = keys.path / "p.bin";
    std::ofstream(file, std::ios::binary) << package;
    const std::string made = "minisign -G -W -f -p '" + pub.string() + "' -s '" + sec.string() +
                             "' >/dev/null 2>&1 && minisign -S -s '" + sec.string() + "' -m '" +
                             file.string() + "' >/dev/null 2>&1";
    if (std::system(made.c_str()) != 0) std::abort();
    pubkey = base64::encode(read_file(pub));
    server.put("p.bin", package);
    server.put("manifest.json", json{{"version", "0.2.0"},
                                     {"url", url("/file/p.bin")},
                                     {"signature", base64::encode(read_file(keys.path / "p.bin.minisig"))}}
                                    .dump());
  }

  std::string url(const std::string& path) const {
    return "https://localhost:" + std::to_string(server.port()) + path;
  }

  // The desktop's proxy mode, and for "manual" the proxy on loopback both schemes go through: an HTTP
  // proxy, or with groups {"socks"} a SOCKS proxy. Loopback is not among the hosts that bypass it.
  void set_desktop_proxy(const std::string& mode, int port = 0,
                         std::initializer_list<const char*> groups = {"http", "https"}) const {
    const fs::path folder = config.path / "glib-2.0" / "settings";
    fs::create_directories(folder);
    std::ofstream keyfile(folder / "keyfile");
    keyfile << "[system/proxy]\nmode='" << mode << "'\nignore-hosts=@as []\n";
    for (const char* group : groups) {
      keyfile << "\n[system/proxy/" << group << "]\nhost='127.0.0.1'\nport=" << port << "\n";
    }
  }

  // The developer tool's check and download of the offer, with the desktop's settings above: its output.
  std::string check_and_download(const json& check_args = json::object()) const {
    const json settings = {
        {"endpoints", {url("/m/manifest.json")}}, {"pubkey", pubkey}, {"dangerousAcceptInvalidCerts", true}};
    TempDir out;
    Child tool({kDevTool.string(), "update-download", settings.dump(), check_args.dump(), "{}",
                "--current-version", "0.1.0"},
               {{"GSETTINGS_BACKEND", "keyfile"},
                {"XDG_CONFIG_HOME", config.path.string()},
                {"XDG_CURRENT_DESKTOP", "GNOME"},
                {"GIO_USE_PROXY_RESOLVER", "gnome"}},
               out.path / "out", out.path / "err");
    const auto status = tool.wait_exit(std::chrono::seconds(120));
    last_errors = read_file(out.path / "err");
    return read_file(out.path / "out") + (status == 0 ? "" : "exit " + std::to_string(status.value_or(-1)));
  }

  const std::string package = std::string(40'000, 'p');
  TempDir keys;
  TempDir config;
  ferroway::testing::TestCertificate certificate;
  UpdateServer server;
  std::string pubkey;
  mutable std::string last_errors;
};

TEST_F(DesktopProxy, CheckAndDownloadFollowTheDesktopsSettingUnlessThePageNamesAProxy) {
  ProxyProcess desktop_proxy("tinyproxy");
  ProxyProcess page_proxy("microsocks");
  const std::string connect = "CONNECT localhost:" + std::to_string(server.port());
  const std::string done = "package " + std::to_string(package.size()) + " bytes\n";

  set_desktop_proxy("manual", desktop_proxy.port());
  EXPECT_TRUE(check_and_download().ends_with(done)) << last_errors;
  // The manifest and the package each went through the desktop's proxy.
  EXPECT_EQ(count(desktop_proxy.output(), connect), 2u) << desktop_proxy.output();
  EXPECT_EQ(server.requests().size(), 2u);

  set_desktop_proxy("none", desktop_proxy.port());
  EXPECT_TRUE(check_and_download().ends_with(done)) << last_errors;
  EXPECT_EQ(count(desktop_proxy.output(), connect), 2u) << desktop_proxy.output();
  EXPECT_EQ(server.requests().size(), 4u);

  set_desktop_proxy("manual", desktop_proxy.port());
  const json page_args = {{"proxy", "socks5://127.0.0.1:" + std::to_string(page_proxy.port())}};
  EXPECT_TRUE(check_and_download(page_args).ends_with(done)) << last_errors;
  EXPECT_EQ(count(desktop_proxy.output(), connect), 2u) << desktop_proxy.output();
  EXPECT_EQ(count(page_proxy.output(), std::to_string(server.port())), 2u) << page_proxy.output();

  // The desktop's proxy is not bypassed when nobody answers there.
  set_desktop_proxy("manual", ferroway::testing::free_port());
  EXPECT_EQ(check_and_download(), "error sending request for url (" + url("/m/manifest.json") + ")\nexit 1");
  EXPECT_EQ(server.requests().size(), 6u);
}

// GNOME names a SOCKS proxy as each version it may speak, SOCKS5 first; the first is taken.
TEST_F(DesktopProxy, DesktopsSocksProxyCarriesTheCheckAndDownload) {
  ProxyProcess desktop_proxy("microsocks");
  set_desktop_proxy("manual", desktop_proxy.port(), {"socks"});
  EXPECT_TRUE(check_and_download().ends_with("package " + std::to_string(package.size()) + " bytes\n"))
      << last_errors;
  // The proxy resolves the server's name, as it does for the web view.
  EXPECT_EQ(count(desktop_proxy.output(), "localhost:" + std::to_string(server.port())), 2u)
      << desktop_proxy.output();
}

}  // namespace
}  // namespace ferroway::integration::updater
