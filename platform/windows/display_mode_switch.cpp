#include "windows/display_mode_switch.h"

#include <shellapi.h>

#include <atomic>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "core/mode_choice.h"

namespace platform {

namespace {

// Whether this process's mode is on the display: read by the last-resort
// restores, which may run on another thread.
std::atomic<bool> modeChanged{false};

LONG WINAPI RestoreOnCrash(EXCEPTION_POINTERS*) {
  RestoreDesktopModeIfChanged();
  return EXCEPTION_CONTINUE_SEARCH;
}

// The guard's command line: PROGRAM --restore-desktop-mode-after HANDLE,
// HANDLE the program's process, inherited.
constexpr wchar_t kGuardFlag[] = L"--restore-desktop-mode-after";

// Starts the guard, once; only under wine (Windows puts the desktop's mode
// back itself when a process that changed it ends).
void StartDesktopModeGuard() {
  static bool started = false;
  if (started || !RunningUnderWine()) return;
  started = true;
  HANDLE self = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0)) {
    return;
  }
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length > 0 && length < MAX_PATH) {
    std::wstring command = L"\"" + std::wstring(path) + L"\" " + kGuardFlag + L" " +
                           std::to_wstring(reinterpret_cast<uintptr_t>(self));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // No console, and a process group of its own: wine then gives it a
    // Unix session of its own too, so a terminal's hang-up or a signal to
    // the program's group does not reach it.
    if (CreateProcessW(path, command.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                       nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  CloseHandle(self);  // the guard has its own
}

// The desktop's mode (the registry's) is not the one on the display.
bool DesktopModeOff() {
  DEVMODEW current{}, desktop{};
  current.dmSize = desktop.dmSize = sizeof(DEVMODEW);
  return EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &current) &&
         EnumDisplaySettingsW(nullptr, ENUM_REGISTRY_SETTINGS, &desktop) &&
         (current.dmPelsWidth != desktop.dmPelsWidth || current.dmPelsHeight != desktop.dmPelsHeight ||
          current.dmBitsPerPel != desktop.dmBitsPerPel);
}

}  // namespace

bool RunningUnderWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

void RunDesktopModeGuardIfAsked() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return;
  const bool asked = count == 3 && std::wstring(arguments[1]) == kGuardFlag;
  const auto program = asked ? reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::wcstoull(arguments[2], nullptr, 10)))
                             : nullptr;
  LocalFree(arguments);
  if (!asked) return;
  WaitForSingleObject(program, INFINITE);
  if (DesktopModeOff()) ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
  ExitProcess(0);
}

void RestoreDesktopModeIfChanged() {
  if (modeChanged.exchange(false)) ChangeDisplaySettingsExW(nullptr, nullptr, nullptr, 0, nullptr);
}

bool DisplayModeSwitch::Enter(const GraphicsMode& wanted) {
  std::vector<DEVMODEW> modes;
  std::vector<OfferedMode> offered;
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  for (DWORD i = 0; EnumDisplaySettingsW(nullptr, i, &mode); ++i) {
    modes.push_back(mode);
    offered.push_back({static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                       static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)});
  }
  const int index = ChooseOfferedMode(wanted, offered);
  if (index < 0) return false;
  mode_ = modes[static_cast<std::size_t>(index)];
  mode_.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
  chosen_ = true;
  SetUnhandledExceptionFilter(&RestoreOnCrash);
  StartDesktopModeGuard();
  return Reenter();
}

bool DisplayModeSwitch::Reenter() {
  if (!chosen_ || active_) return active_;
  modeChanged = true;  // before the switch: a restore racing it errs on the safe side
  active_ = ChangeDisplaySettingsExW(nullptr, &mode_, nullptr, CDS_FULLSCREEN, nullptr) ==
            DISP_CHANGE_SUCCESSFUL;
  if (!active_) modeChanged = false;
  return active_;
}

void DisplayModeSwitch::Leave() {
  if (!active_) return;
  active_ = false;
  RestoreDesktopModeIfChanged();
}

}  // namespace platform
