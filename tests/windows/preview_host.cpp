// What the Screen Saver settings do with a saver's preview, for the
// end-to-end test under wine:
//   preview_host SAVER.scr END_FILE
// opens a window titled "Preview host" whose 320 x 240 client area is the
// preview, starts "SAVER.scr /p HWND" on it, and once the saver's window is
// in it, prints "preview WIDTH HEIGHT" (that window's size). When END_FILE
// exists (the test has looked at the preview), it destroys its window, as
// the settings do when they close, and prints "exit N" once the saver has
// ended (N its status). Exits 0 when all that happened, 1 with a line on
// stderr when not (every wait bounded).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kPreviewWidth = 320, kPreviewHeight = 240;

int Fail(const char* what) {
  std::fprintf(stderr, "preview_host: %s\n", what);
  return 1;
}

// Handles this thread's messages for up to `ms`, or until `done` holds.
template <class Done>
bool PumpUntil(DWORD ms, Done done) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > ms) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: preview_host SAVER.scr END_FILE");
  setvbuf(stdout, nullptr, _IONBF, 0);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  windowClass.lpszClassName = L"PreviewHost";
  if (RegisterClassExW(&windowClass) == 0) return Fail("RegisterClassEx failed");
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
  RECT frame{0, 0, kPreviewWidth, kPreviewHeight};
  AdjustWindowRect(&frame, style, FALSE);
  const HWND host = CreateWindowExW(0, L"PreviewHost", L"Preview host", style, 100, 100, frame.right - frame.left,
                                    frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (host == nullptr) return Fail("CreateWindowEx failed");
  ShowWindow(host, SW_SHOW);
  UpdateWindow(host);

  // As the settings start it: the window handle in decimal.
  std::string command = "\"" + std::string(argv[1]) + "\" /p " +
                        std::to_string(reinterpret_cast<uintptr_t>(host));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION saver{};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &saver)) {
    return Fail("the saver could not be started");
  }
  CloseHandle(saver.hThread);

  HWND preview = nullptr;
  if (!PumpUntil(120000, [&] { return (preview = FindWindowExW(host, nullptr, nullptr, nullptr)) != nullptr; })) {
    return Fail("no window of the saver's in the preview within 120 s");
  }
  RECT area{};
  GetClientRect(preview, &area);
  std::printf("preview %ld %ld\n", area.right - area.left, area.bottom - area.top);

  if (!PumpUntil(300000, [&] { return GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES; })) {
    return Fail("no end file within 300 s");
  }
  DestroyWindow(host);
  if (!PumpUntil(60000, [&] { return WaitForSingleObject(saver.hProcess, 0) == WAIT_OBJECT_0; })) {
    return Fail("the saver still runs 60 s after its preview window went");
  }
  DWORD code = 0;
  GetExitCodeProcess(saver.hProcess, &code);
  CloseHandle(saver.hProcess);
  std::printf("exit %lu\n", code);
  return 0;
}
