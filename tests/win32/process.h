#pragma once

// Small helpers for the Wine tests: sibling programs, child processes with their output, waiting for
// files.

#include <windows.h>

#include <string>
#include <vector>

namespace ferroway::win32::test {

// A program in the folder of the running test program ("ferroway-dev.exe", "echo-args.exe").
std::wstring sibling(const std::wstring& name);

// A started child whose standard output is read through a pipe.
class Child {
 public:
  // command_line is handed to CreateProcessW as it stands.
  explicit Child(const std::wstring& command_line);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return process_ != nullptr; }
  // The next line of output (without its line break); empty after the end of the output or after
  // timeout_ms.
  std::string read_line(DWORD timeout_ms = 60000);
  // Waits for the end and returns the exit code (STILL_ACTIVE after timeout_ms).
  DWORD wait(DWORD timeout_ms = 60000);
  void kill();

 private:
  HANDLE process_ = nullptr;
  HANDLE output_ = nullptr;
  std::string buffer_;
};

// Runs the developer tool to the end: its output lines and exit code.
struct Outcome {
  std::vector<std::string> lines;
  DWORD exit_code = 0;
};
Outcome run_dev(const std::wstring& arguments);

// A fresh folder below the temporary directory, named after tag.
std::wstring scratch_folder(const std::wstring& tag);
// Waits up to timeout_ms for path to exist.
bool wait_for_file(const std::wstring& path, DWORD timeout_ms);
std::vector<std::string> read_lines(const std::wstring& path);

}  // namespace ferroway::win32::test
