/*
 * Starts programs for the tests, collects what they print, and handles the scratch folders and
 * files they share with them. A Child ties a process to the read end of a pipe that takes both its
 * standard output and its error output; read_line polls that pipe and keeps unfinished text in
 * buffer_ between calls. run_dev builds on it by starting the developer tool next to the test
 * program, waiting for its end and then gathering its lines. Callers check started() before they
 * wait for or kill a child.
 */
#include "process.h"

#include <cstdio>

namespace ferroway::win32::test {

std::wstring sibling(const std::wstring& name) {
  std::wstring path(MAX_PATH * 4, L'\0');
  // Passing a null module names the running test program, and the returned length trims the
  // buffer.
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path.substr(0, path.find_last_of(L'\\') + 1) + name;
}

Child::Child(const std::wstring& command_line) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE write_end = nullptr;
  if (!CreatePipe(&output_, &write_end, &inherit, 0)) return;
  // Both pipe ends were created inheritable; only the write end is meant for the child, so the
  // read end is taken out again.
  SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::wstring mutable_line = command_line;
  if (CreateProcessW(nullptr, mutable_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &info)) {
    process_ = info.hProcess;
    CloseHandle(info.hThread);
  }
  // The child has its own copy of the write end. If this one stayed open, the pipe would never
  // break after the child's exit and read_line would wait out its whole timeout.
  CloseHandle(write_end);
}

Child::~Child() {
  if (process_ != nullptr) {
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) kill();
    CloseHandle(process_);
  }
  if (output_ != nullptr) CloseHandle(output_);
}

std::string Child::read_line(DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  for (;;) {
    const auto end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    DWORD available = 0;
    // Peeking first keeps ReadFile from blocking past the deadline. It fails once the pipe is
    // empty and its writers are gone, which is how the end of output shows.
    if (!PeekNamedPipe(output_, nullptr, 0, nullptr, &available, nullptr)) return std::string();
    if (available > 0) {
      std::string chunk(available, '\0');
      DWORD got = 0;
      if (!ReadFile(output_, chunk.data(), available, &got, nullptr)) return std::string();
      buffer_.append(chunk, 0, got);
      continue;
    }
    if (GetTickCount64() > deadline) return std::string();
    Sleep(20);
  }
}

DWORD Child::wait(DWORD timeout_ms) {
  if (WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

void Child::kill() {
  TerminateProcess(process_, 9);
  // Termination is asynchronous, so this waits until the process has really ended.
  WaitForSingleObject(process_, 10000);
}

Outcome run_dev(const std::wstring& arguments) {
  Child child(L"\"" + sibling(L"ferroway-dev.exe") + L"\" " + arguments);
  Outcome outcome;
  if (!child.started()) {
    // A tool that could not be started is reported as 255, so a test expecting 0 or 1 fails.
    outcome.exit_code = 255;
    return outcome;
  }
  const DWORD code = child.wait();
  for (std::string line = child.read_line(1000); !line.empty(); line = child.read_line(1000)) {
    outcome.lines.push_back(line);
  }
  outcome.exit_code = code;
  return outcome;
}

std::wstring scratch_folder(const std::wstring& tag) {
  std::wstring temp(MAX_PATH + 1, L'\0');
  // The system returns this path with a trailing backslash, so the folder name is appended
  // directly.
  temp.resize(GetTempPathW(static_cast<DWORD>(temp.size()), temp.data()));
  const std::wstring folder = temp + L"ferroway " + tag + L" " + std::to_wstring(GetCurrentProcessId()) +
                              L"-" + std::to_wstring(GetTickCount64());
  CreateDirectoryW(folder.c_str(), nullptr);
  return folder;
}

bool wait_for_file(const std::wstring& path, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  // Existence is all this tests; the writer may not have finished the file yet.
  while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount64() > deadline) return false;
    Sleep(50);
  }
  return true;
}

std::vector<std::string> read_lines(const std::wstring& path) {
  std::vector<std::string> lines;
  FILE* in = _wfopen(path.c_str(), L"rb");
  if (in == nullptr) return lines;
  std::string text;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, got);
  std::fclose(in);
  // A final line break adds no empty line: "a\nend\n" gives "a" and "end". Text after the last
  // break still counts as a line, and since the file is read in binary a '\r' would stay.
  for (std::size_t start = 0; start < text.size();) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace ferroway::win32::test
