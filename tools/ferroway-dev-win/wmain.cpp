// The Windows entry of the developer tool: the command line arrives as UTF-16 and is handed to the
// shared entry (main.cpp, compiled as ferroway_dev_main) as UTF-8; output goes out as UTF-8.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32/utf16.h"

int ferroway_dev_main(int argc, char** argv);

int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(ferroway::win32::to_utf8_lossy(argv[i]));
  std::vector<char*> pointers;
  for (auto& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  return ferroway_dev_main(argc, pointers.data());
}
