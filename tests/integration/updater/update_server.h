#pragma once

// The updater tests' peers: the update server (update_server.py on Debian's python3, plain or TLS with
// a certificate made for the test), and proxies from Debian started on free loopback ports.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "integration/shell/harness.h"

namespace ferroway::testing {

// A loopback port nothing listens on (bound, then released).
inline int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// A self-signed certificate and its key for name, in folder.
struct TestCertificate {
  fs::path cert;
  fs::path key;
};
inline TestCertificate make_certificate(const fs::path& folder, const std::string& name) {
  TestCertificate made{folder / (name + ".pem"), folder / (name + ".key")};
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=" +
      name + " -addext subjectAltName=DNS:" + name + " -keyout '" + made.key.string() + "' -out '" +
      made.cert.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) std::abort();
  return made;
}

class UpdateServer {
 public:
  explicit UpdateServer(const TestCertificate* tls = nullptr) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     (kSourceDir / "tests/integration/updater/update_server.py").string(),
                                     root().string(), (dir_.path / "requests.log").string()};
    if (tls) {
      argv.push_back(tls->cert.string());
      argv.push_back(tls->key.string());
    }
    child_ = std::make_unique<Child>(argv, std::vector<std::pair<std::string, std::string>>{},
                                     dir_.path / "port", dir_.path / "server.err");
    eventually([&] { return read_file(dir_.path / "port").find('\n') != std::string::npos; }, 60s);
    port_ = std::atoi(read_file(dir_.path / "port").c_str());
    scheme_ = tls ? "https" : "http";
  }

  fs::path root() const {
    fs::create_directories(dir_.path / "root");
    return dir_.path / "root";
  }
  int port() const { return port_; }
  // The URL of a path on this server, as 127.0.0.1.
  std::string url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  void put(const std::string& name, const std::string& content) const {
    std::ofstream(root() / name, std::ios::binary) << content;
  }
  // The requests seen so far: {"path", "headers": [[name, value], ...]}.
  std::vector<json> requests() const {
    std::vector<json> out;
    std::istringstream lines(read_file(dir_.path / "requests.log"));
    for (std::string line; std::getline(lines, line);) out.push_back(json::parse(line));
    return out;
  }

 private:
  TempDir dir_;
  std::unique_ptr<Child> child_;
  int port_ = 0;
  std::string scheme_;
};

// A proxy program from Debian on a free loopback port; its output lands in a file the test can read.
class ProxyProcess {
 public:
  // kind: "tinyproxy" (http) or "microsocks" (socks5).
  explicit ProxyProcess(const std::string& kind) : port_(free_port()) {
    std::vector<std::string> argv;
    if (kind == "tinyproxy") {
      const fs::path conf = dir_.path / "tinyproxy.conf";
      std::ofstream(conf) << "Port " << port_ << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 60\n"
                          << "LogLevel Info\nMaxClients 20\n";
      argv = {"/usr/bin/tinyproxy", "-d", "-c", conf.string()};
    } else {
      argv = {"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", std::to_string(port_)};
    }
    child_ = std::make_unique<Child>(argv, std::vector<std::pair<std::string, std::string>>{},
                                     dir_.path / "out", dir_.path / "err");
    // Ready once the port takes connections.
    eventually(
        [&] {
          const int fd = socket(AF_INET, SOCK_STREAM, 0);
          sockaddr_in address{};
          address.sin_family = AF_INET;
          address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
          address.sin_port = htons(static_cast<uint16_t>(port_));
          const bool up = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
          close(fd);
          return up;
        },
        30s);
  }
  int port() const { return port_; }
  std::string output() const { return read_file(dir_.path / "out") + read_file(dir_.path / "err"); }

 private:
  TempDir dir_;
  int port_;
  std::unique_ptr<Child> child_;
};

// Proxy variables of the machine running the tests must not reroute loopback requests.
inline void clear_proxy_environment() {
  for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy",
                           "NO_PROXY", "no_proxy"}) {
    unsetenv(name);
  }
}

}  // namespace ferroway::testing
