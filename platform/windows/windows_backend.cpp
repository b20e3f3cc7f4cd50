#include "windows/windows_backend.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <dwmapi.h>
#include <mmsystem.h>

#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "windows/display_mode_switch.h"
#include "windows/gdi_screen.h"

namespace platform {

namespace {

constexpr const wchar_t* kWindowClass = L"DemoWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // a close box, no sizing
constexpr DWORD kFullScreenStyle = WS_POPUP;
// Windows 10 1803 and later; older systems refuse the flag.
constexpr DWORD kHighResolutionTimer = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION

// What the console's control handler, which Windows runs on a thread of
// its own, shares with the program's thread.
struct ConsoleRequests {
  std::atomic<int> exitCode{0};
  HANDLE wake = nullptr;    // set on a request: ends the current wait
  HANDLE closed = nullptr;  // set once the backend has closed
};
ConsoleRequests console;

// The core's window title (plain ASCII) as Win32's wide strings take it.
std::wstring WideTitle() {
  return std::wstring(kWindowTitle, kWindowTitle + std::char_traits<char>::length(kWindowTitle));
}

BOOL WINAPI OnConsoleControl(DWORD type) {
  int code = kTerminateExitCode;
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) code = kInterruptExitCode;
  if (type == CTRL_CLOSE_EVENT) code = kHangUpExitCode;
  int none = 0;
  console.exitCode.compare_exchange_strong(none, code);
  SetEvent(console.wake);
  if (code != kInterruptExitCode) {
    // Windows ends the process once this returns: let the program close
    // first, and never leave the display in its mode.
    WaitForSingleObject(console.closed, 4000);
    RestoreDesktopModeIfChanged();
  }
  return TRUE;
}

// Why the last call failed, in the system's words (FormatMessage of
// GetLastError). A call that failed without setting an error gets
// `unsaid` instead, never the text of "no error".
std::string LastErrorText(const std::string& unsaid) {
  const DWORD code = GetLastError();
  if (code == ERROR_SUCCESS) return unsaid;
  char text[256] = {};
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, text, sizeof text, nullptr);
  std::string message(text, length);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(code) : message + " (error " + std::to_string(code) + ")";
}

// A user32 function of Windows 10, or null on systems without it.
template <class Function>
Function* User32Function(const char* name) {
  return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

constexpr UINT kUnscaledDpi = USER_DEFAULT_SCREEN_DPI;  // 96: 100 %

// The DPI Windows gives windows that do not ask (the primary monitor's at
// logon), or 96 where it cannot say.
UINT SystemDpi() {
  static auto* const systemDpi = User32Function<UINT WINAPI()>("GetDpiForSystem");
  return systemDpi != nullptr ? systemDpi() : kUnscaledDpi;
}

// The DPI of the monitor the window is on, or the system's where Windows
// cannot say.
UINT WindowDpi(HWND window) {
  static auto* const getDpi = User32Function<UINT WINAPI(HWND)>("GetDpiForWindow");
  const UINT dpi = getDpi != nullptr ? getDpi(window) : 0;
  return dpi != 0 ? dpi : SystemDpi();
}

// A length of the 96 DPI desktop the programs are made for, in physical
// pixels at `dpi`: the window keeps its apparent size on a scaled display
// (never smaller than its picture).
int AtDpi(int length, UINT dpi) { return MulDiv(length, static_cast<int>(std::max(dpi, kUnscaledDpi)), kUnscaledDpi); }

// The window's client area on the desktop at `dpi`: the picture's size and
// the place (32, 32), both scaled.
RECT ClientRectAt(const GraphicsMode& mode, UINT dpi) {
  const int x = AtDpi(kWindowLeft, dpi), y = AtDpi(kWindowTop, dpi);
  return RECT{x, y, x + AtDpi(mode.width, dpi), y + AtDpi(mode.height, dpi)};
}

// The window rectangle whose client area is `client` at `dpi` (the frame
// grows with it too, where Windows can say).
RECT WindowRectFor(RECT client, DWORD style, UINT dpi) {
  static auto* const adjustForDpi = User32Function<BOOL WINAPI(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  if (adjustForDpi != nullptr) {
    adjustForDpi(&client, style, FALSE, 0, dpi);
  } else {
    AdjustWindowRectEx(&client, style, FALSE, 0);
  }
  return client;
}

// The programs are GUI programs, so that Windows opens no console window
// when they are started from Explorer or the Start menu. Started from a
// console (cmd, PowerShell, Windows Terminal), they join it: their
// messages go there, and its Ctrl+C reaches the control handler.
void JoinParentConsole() {
  static bool tried = false;
  if (tried) return;
  tried = true;
  // What the C runtime found at start: a GUI program has no standard
  // handles unless its parent handed it some (a redirection, a pipe, wine's
  // terminal); those it has stay where they lead.
  const auto unconnected = [](DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
  };
  const bool outputUnconnected = unconnected(STD_OUTPUT_HANDLE);
  const bool errorUnconnected = unconnected(STD_ERROR_HANDLE);
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // no parent, or it has no console
  if (outputUnconnected && std::freopen("CONOUT$", "w", stdout) != nullptr) {
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout))));
  }
  if (errorUnconnected && std::freopen("CONOUT$", "w", stderr) != nullptr) {
    std::setvbuf(stderr, nullptr, _IONBF, 0);  // each message whole, at once
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr))));
  }
}

class WindowsBackend : public Backend {
 public:
  WindowsBackend(const GraphicsMode& mode, const BackendOptions& options, BackendEvents& events)
      : mode_(mode), options_(options), events_(events) {}
  ~WindowsBackend() override;

  bool Open(DisplayError& error);

  Screen& FrameScreen() override { return *frames_; }
  bool VsyncOffered() const override { return vsyncOffered_; }
  Nanos Now() override { return SystemClock().Now(); }
  void PumpEvents(Nanos deadline) override;
  void Close(int exitCode) override;
  std::vector<uint32_t> ReadShown() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void HandlePendingMessages();
  void CheckConsole();
  void ReportKeysHeldNow();
  // Full screen moves the pointer to the centre once the window is in the
  // foreground. Wine moves it only for the active program, and not at all
  // when its cached position (which may not have seen the pointer move
  // outside its windows) is the centre already: a step one pixel off
  // first makes it move.
  void CentrePointerOnceActive() {
    if (!pointerToCentre_ || GetForegroundWindow() != window_) return;
    pointerToCentre_ = false;
    const int x = (screenRect_.left + screenRect_.right) / 2, y = (screenRect_.top + screenRect_.bottom) / 2;
    SetCursorPos(x + 1, y);
    SetCursorPos(x, y);
  }
  // The display mode switched, the window minimised when another program
  // takes over: the programs' full screen, never a screen saver's.
  bool FullScreen() const { return mode_.Kind() == DisplayKind::kFullScreen && !Saver() && !Preview(); }
  // A screen saver over every monitor (/s), or its picture in the settings'
  // preview (/p): BackendOptions.
  bool Saver() const { return options_.screenSaver; }
  bool Preview() const { return options_.hostWindow != 0; }
  HWND Host() const { return reinterpret_cast<HWND>(static_cast<uintptr_t>(options_.hostWindow)); }
  // Where the window goes, with what style; screenRect_ and the picture's
  // origin in the client area are set here.
  bool Place(DWORD& style, DWORD& exStyle, RECT& windowRect, DisplayError& error);
  void PaintBlack(HDC dc);

  GraphicsMode mode_;
  BackendOptions options_;
  BackendEvents& events_;
  HWND window_ = nullptr;
  HANDLE waitTimer_ = nullptr;
  bool timerPeriodSet_ = false;
  bool vsyncOffered_ = false;
  bool closed_ = false;
  bool pointerToCentre_ = false;
  RECT screenRect_{};  // the client area on the desktop
  POINT pictureOrigin_{};  // where the frames go in the client area (a saver's primary monitor)
  SIZE pictureSize_{};     // and the size they are fitted to there
  DisplayModeSwitch modeSwitch_;
  HDC dc_ = nullptr;  // the window's, for the frames
  std::unique_ptr<GdiScreen> screen_;
  std::unique_ptr<ScreenCopies> frames_;  // what the screen puts
};

// The client area copied from the window's DC into a top-down 32-bit DIB:
// what the desktop shows there, as a screenshot would.
std::vector<uint32_t> WindowsBackend::ReadShown() {
  const int width = screenRect_.right - screenRect_.left, height = screenRect_.bottom - screenRect_.top;
  if (window_ == nullptr || width <= 0 || height <= 0) return {};
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> pixels;
  const HDC windowDc = GetDC(window_);
  const HDC memoryDc = CreateCompatibleDC(windowDc);
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (memoryDc != nullptr && bitmap != nullptr) {
    const HGDIOBJ previous = SelectObject(memoryDc, bitmap);
    if (BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY)) {
      GdiFlush();
      const auto* read = static_cast<const uint32_t*>(bits);
      pixels.assign(read, read + static_cast<std::size_t>(width) * height);
      for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
    }
    SelectObject(memoryDc, previous);
  }
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (memoryDc != nullptr) DeleteDC(memoryDc);
  ReleaseDC(window_, windowDc);
  return pixels;
}

bool WindowsBackend::Open(DisplayError& error) {
  // Both handles live as long as the process: the handler may still run
  // while the process ends.
  if (console.wake == nullptr) {
    console.wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    console.closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
  }
  timerPeriodSet_ = timeBeginPeriod(1) == TIMERR_NOERROR;
  waitTimer_ = CreateWaitableTimerExW(nullptr, nullptr, kHighResolutionTimer, TIMER_ALL_ACCESS);
  if (waitTimer_ == nullptr) waitTimer_ = CreateWaitableTimerW(nullptr, FALSE, nullptr);
  if (waitTimer_ == nullptr) {
    error = {DisplayErrorCode::kTimerFailed, LastErrorText("CreateWaitableTimer gave no reason")};
    return false;
  }

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_OWNDC;
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszClassName = kWindowClass;
  SetLastError(ERROR_SUCCESS);
  if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    error = {DisplayErrorCode::kWindowFailed, LastErrorText("RegisterClassEx gave no reason")};
    return false;
  }

  DWORD style = kWindowStyle, exStyle = 0;
  RECT windowRect{};
  if (!Place(style, exStyle, windowRect, error)) return false;
  SetLastError(ERROR_SUCCESS);
  window_ = CreateWindowExW(exStyle, kWindowClass, WideTitle().c_str(), style, windowRect.left, windowRect.top,
                            windowRect.right - windowRect.left, windowRect.bottom - windowRect.top,
                            Preview() ? Host() : nullptr, nullptr, instance, this);
  if (window_ == nullptr) {
    if (GetLastError() == ERROR_SUCCESS && RunningUnderWine()) {
      // Wine's stand-in display driver, which refuses every window, is all
      // it has when it cannot reach an X server: said nowhere but in its
      // own log.
      error = {DisplayErrorCode::kDisplayUnreachable, "wine has no display driver: is an X server running, and DISPLAY set?"};
    } else {
      error = {DisplayErrorCode::kWindowFailed, LastErrorText("CreateWindowEx gave no reason")};
    }
    return false;
  }
  if (!FullScreen() && !Saver() && !Preview()) {
    const UINT dpi = WindowDpi(window_);
    screenRect_ = ClientRectAt(mode_, dpi);
    const RECT placed = WindowRectFor(screenRect_, style, dpi);
    SetWindowPos(window_, nullptr, placed.left, placed.top, placed.right - placed.left,
                 placed.bottom - placed.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  BOOL composition = FALSE;
  vsyncOffered_ = SUCCEEDED(DwmIsCompositionEnabled(&composition)) && composition;
  dc_ = GetDC(window_);
  // A saver's picture is on the primary monitor, wherever that is in the
  // window over all of them: the window's own DC (CS_OWNDC) keeps the
  // origin for every put and repaint.
  SetViewportOrgEx(dc_, pictureOrigin_.x, pictureOrigin_.y, nullptr);
  screen_ = std::make_unique<GdiScreen>(dc_, pictureSize_.cx, pictureSize_.cy, vsyncOffered_);
  frames_ = std::make_unique<ScreenCopies>(*screen_, 2);
  if (Preview()) {
    // The settings' own window keeps the focus and the keys.
    ShowWindow(window_, SW_SHOWNA);
  } else {
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
  }
  UpdateWindow(window_);
  pointerToCentre_ = FullScreen();
  if (Preview()) {
    events_.FocusGained({});
  } else {
    ReportKeysHeldNow();
  }
  PumpEvents(kPollOnly);
  return true;
}

bool WindowsBackend::Place(DWORD& style, DWORD& exStyle, RECT& windowRect, DisplayError& error) {
  if (Preview()) {
    // A child of the settings' preview, filling its client area.
    RECT host{};
    if (!IsWindow(Host()) || !GetClientRect(Host(), &host)) {
      error = {DisplayErrorCode::kWindowFailed,
               "there is no window " + std::to_string(options_.hostWindow) + " to draw in"};
      return false;
    }
    style = WS_CHILD | WS_CLIPSIBLINGS;
    screenRect_ = windowRect = host;
  } else if (Saver()) {
    // A topmost borderless window over every monitor, black; the picture on
    // the primary one, whose top left is the desktop's (0, 0). No display
    // mode is switched.
    style = kFullScreenStyle;
    exStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;  // nothing in the taskbar
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    screenRect_ = windowRect = RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                    top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    pictureOrigin_ = POINT{monitor.rcMonitor.left - left, monitor.rcMonitor.top - top};
    pictureSize_ = SIZE{monitor.rcMonitor.right - monitor.rcMonitor.left, monitor.rcMonitor.bottom - monitor.rcMonitor.top};
    return true;
  } else if (FullScreen()) {
    // The asked mode, or the desktop's with the picture scaled; either way
    // a topmost borderless window over the whole primary monitor.
    modeSwitch_.Enter(mode_);
    style = kFullScreenStyle;
    exStyle = WS_EX_TOPMOST;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    screenRect_ = windowRect = monitor.rcMonitor;
  } else {
    // At the system's DPI first; the monitor's, once the window is on it.
    screenRect_ = ClientRectAt(mode_, SystemDpi());
    windowRect = WindowRectFor(screenRect_, style, SystemDpi());
  }
  pictureSize_ = SIZE{screenRect_.right - screenRect_.left, screenRect_.bottom - screenRect_.top};
  return true;
}

// A saver's monitors besides the picture's, and any part of the window
// the picture does not cover: black.
void WindowsBackend::PaintBlack(HDC dc) {
  POINT origin{};
  SetViewportOrgEx(dc, 0, 0, &origin);
  RECT client{};
  GetClientRect(window_, &client);
  const HRGN outside = CreateRectRgnIndirect(&client);
  const HRGN picture = CreateRectRgn(origin.x, origin.y, origin.x + pictureSize_.cx, origin.y + pictureSize_.cy);
  CombineRgn(outside, outside, picture, RGN_DIFF);
  FillRgn(dc, outside, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  DeleteObject(picture);
  DeleteObject(outside);
  SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
}

WindowsBackend::~WindowsBackend() {
  Close(0);
  if (waitTimer_ != nullptr) CloseHandle(waitTimer_);
  if (timerPeriodSet_) timeEndPeriod(1);
}

void WindowsBackend::Close(int) {
  if (closed_) return;
  closed_ = true;
  frames_.reset();
  screen_.reset();
  if (dc_ != nullptr) ReleaseDC(window_, dc_);
  dc_ = nullptr;
  if (window_ != nullptr) {
    if (IsWindow(window_)) DestroyWindow(window_);  // gone already with a preview's window
    window_ = nullptr;
  }
  modeSwitch_.Leave();
  if (console.closed != nullptr) SetEvent(console.closed);
}

LRESULT CALLBACK WindowsBackend::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* backend = reinterpret_cast<WindowsBackend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (backend == nullptr || backend->window_ == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return backend->Handle(message, wParam, lParam);
}

LRESULT WindowsBackend::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // Bit 30: the key was already down (the keyboard's auto-repeat).
      events_.KeyPressed(static_cast<int>(wParam), (lParam & (1 << 30)) != 0);
      return 0;  // Alt and F10 would otherwise open the window menu, a loop of its own
    case WM_KEYUP:
    case WM_SYSKEYUP:
      events_.KeyReleased(static_cast<int>(wParam));
      return 0;
    case WM_SETFOCUS:
      ReportKeysHeldNow();
      return 0;
    case WM_KILLFOCUS:
      events_.FocusLost();
      return 0;
    case WM_CLOSE:
      return 0;  // the close request is ignored on purpose
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
      if ((wParam & 0xFFF0) == SC_SCREENSAVE && Saver()) return 0;  // showing already
      break;
    case WM_SETCURSOR:
      if (Saver() && LOWORD(lParam) == HTCLIENT) {
        SetCursor(nullptr);  // no pointer over a screen saver
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
      if (Saver()) {
        // On the desktop, where the first position was taken.
        POINT at{};
        GetCursorPos(&at);
        events_.SaverPointerAt(at.x, at.y);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      events_.SaverButtonPressed();
      return 0;
    case WM_DESTROY:
      // The preview's window, ours its child, went: the settings closed or
      // chose another saver.
      if (Preview() && !closed_) events_.TerminationRequested(0);
      break;
    case WM_ACTIVATEAPP:
      // A screen saver ends when another program takes over.
      if (Saver() && wParam == FALSE) events_.TerminationRequested(0);
      // Full screen: another program taking over gets the desktop's mode
      // and this window minimised; coming back puts the mode back.
      if (FullScreen()) {
        if (wParam == FALSE) {
          events_.DisplayLost(true);
          modeSwitch_.Leave();
          ShowWindow(window_, SW_MINIMIZE);
        } else if (events_.DisplayIsLost()) {
          modeSwitch_.Reenter();
          ShowWindow(window_, SW_RESTORE);
          SetWindowPos(window_, HWND_TOPMOST, screenRect_.left, screenRect_.top,
                       screenRect_.right - screenRect_.left, screenRect_.bottom - screenRect_.top, 0);
          events_.DisplayLost(false);
        }
      }
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window_, &paint);
      if (Saver()) PaintBlack(dc);
      if (screen_ != nullptr && !events_.DisplayIsLost()) screen_->Repaint(dc);
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers the whole client area
    case WM_DPICHANGED:
      if (!FullScreen() && screen_ != nullptr) {
        // Moved to a monitor of another scale, or the scale changed: the
        // client area keeps its apparent size at the new DPI, its frame
        // where Windows suggests.
        const UINT dpi = HIWORD(wParam);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        const int width = AtDpi(mode_.width, dpi), height = AtDpi(mode_.height, dpi);
        const RECT frame = WindowRectFor(RECT{0, 0, width, height}, kWindowStyle, dpi);
        screenRect_ = RECT{suggested->left - frame.left, suggested->top - frame.top,
                           suggested->left - frame.left + width, suggested->top - frame.top + height};
        screen_->Resize(width, height);
        SetWindowPos(window_, nullptr, suggested->left, suggested->top, frame.right - frame.left,
                     frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(window_, nullptr, FALSE);
        return 0;
      }
      break;
    case WM_MOVE:
      if (!FullScreen()) {
        const int width = screenRect_.right - screenRect_.left, height = screenRect_.bottom - screenRect_.top;
        screenRect_.left = static_cast<short>(LOWORD(lParam));
        screenRect_.top = static_cast<short>(HIWORD(lParam));
        screenRect_.right = screenRect_.left + width;
        screenRect_.bottom = screenRect_.top + height;
      }
      break;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // Windows may end the process any time after this returns, with an
      // exit code of its own (wine's end of session does at once, with 0):
      // the program ends here, the mode back, with the session's code.
      if (wParam) {
        events_.TerminationRequested(kTerminateExitCode);
        Close(kTerminateExitCode);
        ExitProcess(kTerminateExitCode);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void WindowsBackend::ReportKeysHeldNow() {
  std::vector<int> held;
  for (int key = 0; key < kKeyCount; ++key) {
    if ((GetAsyncKeyState(key) & 0x8000) != 0) held.push_back(key);
  }
  events_.FocusGained(held);
}

void WindowsBackend::CheckConsole() {
  if (const int code = console.exitCode.load(); code != 0) events_.TerminationRequested(code);
}

void WindowsBackend::HandlePendingMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  CheckConsole();
  // The preview's window, should its end not have reached ours.
  if (Preview() && !IsWindow(Host())) events_.TerminationRequested(0);
  CentrePointerOnceActive();
}

void WindowsBackend::PumpEvents(Nanos deadline) {
  HandlePendingMessages();
  if (deadline == kPollOnly) return;
  const HANDLE handles[] = {waitTimer_, console.wake};
  while (!events_.EndRequested()) {
    const Nanos left = deadline - Now();
    if (left <= 0) return;
    LARGE_INTEGER due;
    due.QuadPart = -((left + 99) / 100);  // relative, in 100 ns
    SetWaitableTimer(waitTimer_, &due, 0, nullptr, nullptr, FALSE);
    const DWORD woken = MsgWaitForMultipleObjectsEx(2, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    HandlePendingMessages();
    if (woken == WAIT_OBJECT_0) return;  // the wait is over
  }
}

}  // namespace

std::unique_ptr<Backend> OpenWindowsBackend(const GraphicsMode& mode, const BackendOptions& options,
                                            BackendEvents& events, DisplayError& error) {
  RunDesktopModeGuardIfAsked();  // first: this may be the guard's run, which ends there
  JoinParentConsole();  // before anything that may have something to say
  auto backend = std::make_unique<WindowsBackend>(mode, options, events);
  if (!backend->Open(error)) return nullptr;
  return backend;
}

std::unique_ptr<Backend> OpenBackend(const GraphicsMode& mode, const BackendOptions& options,
                                     BackendEvents& events, DisplayError& error) {
  return OpenWindowsBackend(mode, options, events, error);
}

}  // namespace platform
