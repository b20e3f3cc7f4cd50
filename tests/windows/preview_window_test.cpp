// The Windows backend drawing in another program's window, as a screen
// saver's preview does (/p HWND), with the preview's window in this
// process: the window the backend makes in it, read back, holds exactly
// the compositor's frames fitted to the preview, black around them; the
// preview's window destroyed, the run ends with status 0. (Run under wine
// by windows_saver_e2e.sh, on an X server. Across processes, as the Screen
// Saver settings do it, wine shows nothing of a child window's drawing:
// that test sees the saver's window and its end, not its pixels.)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app.h"
#include "core/picture_fit.h"
#include "swirl/swirl.h"

namespace platform {
namespace {

// A top-level window with a client area of that size, as the settings'
// preview.
HWND CreateHost(int width, int height) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  windowClass.lpszClassName = L"PreviewTestHost";
  RegisterClassExW(&windowClass);
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
  RECT frame{0, 0, width, height};
  AdjustWindowRect(&frame, style, FALSE);
  const HWND host = CreateWindowExW(0, L"PreviewTestHost", L"Preview test", style, 50, 50, frame.right - frame.left,
                                    frame.bottom - frame.top, nullptr, nullptr, windowClass.hInstance, nullptr);
  ShowWindow(host, SW_SHOW);
  UpdateWindow(host);
  return host;
}

// How many pixels of the preview differ from the last frame fitted to it.
std::string Mismatch(App& app, int width, int height) {
  app.backend().WaitUntilPresented();
  const std::vector<uint32_t> shown = app.backend().ReadShown();
  if (shown.size() != static_cast<std::size_t>(width) * height) {
    return "read back " + std::to_string(shown.size()) + " pixels, not " + std::to_string(width * height);
  }
  const FrameView front = app.compositor().Front().View();
  std::vector<uint32_t> expected(shown.size(), 0xFF000000u);
  const ScreenView view{reinterpret_cast<uint8_t*>(expected.data()), width, height, width * 4,
                        PixelFormat::Xrgb8888()};
  CopyScaled(front, front.Bounds(), view, FitPicture(front.width, front.height, width, height));
  std::size_t differing = 0, first = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != (expected[i] | 0xFF000000u) && differing++ == 0) first = i;
  }
  if (differing == 0) return {};
  return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first % width) + ", " +
         std::to_string(first / width) + ")";
}

TEST(SaverPreview, DrawsTheFramesFittedToThePreviewAndEndsWithIt) {
  // 320 x 200: the 4:3 picture 266 x 200, black bands at the sides.
  const HWND host = CreateHost(320, 200);
  ASSERT_NE(host, nullptr);
  BackendOptions options;
  options.hostWindow = reinterpret_cast<uintptr_t>(host);
  auto app = App::Open("preview_window_test", GraphicsMode{800, 600, 0, 60}, options);
  ASSERT_NE(app, nullptr);
  ASSERT_NE(FindWindowExW(host, nullptr, L"DemoWindow", nullptr), nullptr) << "no window in the preview";
  swirl::Swirl demo(app->graphics(), app->clock(), app->keyboard(), app->random());
  for (int frame = 0; frame < 150; ++frame) {
    ASSERT_TRUE(demo.Frame());
    if (frame % 30 == 29) {
      SCOPED_TRACE(frame);
      ASSERT_EQ(Mismatch(*app, 320, 200), "");
    }
  }
  DestroyWindow(host);
  for (int frame = 0; frame < 600 && app->Running(); ++frame) demo.Frame();
  EXPECT_FALSE(app->Running()) << "the preview's window destroyed, the run goes on";
  EXPECT_EQ(app->Exit(), 0);
}

}  // namespace
}  // namespace platform
