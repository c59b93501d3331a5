// Writes each argument it received (as the C runtime split the command line) to the file named by
// FERROWAY_ECHO_OUT, one per line in UTF-8, then the line "end".
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/win32/utf16.h"

int wmain(int argc, wchar_t** argv) {
  const wchar_t* out_path = _wgetenv(L"FERROWAY_ECHO_OUT");
  if (out_path == nullptr) return 2;
  // Written under a temporary name and renamed, so a reader never sees half a file.
  const std::wstring partial = std::wstring(out_path) + L".part";
  FILE* out = _wfopen(partial.c_str(), L"wb");
  if (out == nullptr) return 2;
  for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", ferroway::win32::to_utf8_lossy(argv[i]).c_str());
  std::fputs("end\n", out);
  std::fclose(out);
  return MoveFileExW(partial.c_str(), out_path, MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
}
