/*
 * Ends the process at once through ExitProcess, passing the code as unsigned.
 */
#include "platform/win32/process_exit.h"

#include <windows.h>

namespace ferroway::win32 {

void Win32ProcessExit::exit(int code) {
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace ferroway::win32
