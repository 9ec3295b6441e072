// The plug-in's entry: DllMain and the exported StartUpgrade.
#include <windows.h>

#include "entry/host_check.hpp"
#include "entry/startup.hpp"

extern "C" void __stdcall StartUpgrade(void) {
  if (!host_check()) return;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) library_startup();
  if (reason == DLL_PROCESS_DETACH) library_cleanup();
  return TRUE;
}
