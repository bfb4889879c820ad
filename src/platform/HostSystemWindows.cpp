/*
 * Looks for Wine's own export in the ntdll already loaded in the process.
 */
#include "platform/HostSystem.h"

#include <windows.h>

namespace orvane {

bool RunningUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace orvane
