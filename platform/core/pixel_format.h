// How pixels are laid out: in the compositor's frames, and on the screens
// that show them; and turning the one into the other.
#pragma once

#include <cstdint>
#include <optional>

#include "core/damage_region.h"

namespace platform {

// The order of a frame pixel's bytes in memory: R, G, B, A (a canvas,
// OpenGL) or B, G, R, A (X11's 24-bit TrueColor images, Wayland's XRGB8888
// buffers, GDI's DIBs). The compositor draws in the order its screen takes,
// so that a frame reaches the screen as it is; the pictures are the same
// in either order, their alpha always 255.
enum class ChannelOrder : uint8_t { kRgba, kBgra };

constexpr uint32_t SwapRedBlue(uint32_t pixel) {
  return (pixel & 0xFF00FF00u) | ((pixel >> 16) & 0xFFu) | ((pixel & 0xFFu) << 16);
}
// 0xAARRGGBB as a frame pixel of `order`, and back (the swap is its own
// inverse).
constexpr uint32_t InOrder(uint32_t argb, ChannelOrder order) {
  return order == ChannelOrder::kBgra ? argb : SwapRedBlue(argb);
}
constexpr uint32_t ToArgb(uint32_t pixel, ChannelOrder order) { return InOrder(pixel, order); }

// A screen's pixel: 2 or 4 bytes holding a value in which each colour
// channel is a run of bits (its mask, 1 to 16 bits wide), stored least or
// most significant byte first. A channel narrower than 8 bits takes the top
// bits of the frame's byte; a wider one repeats them (255 becomes all ones).
struct PixelFormat {
  int bytesPerPixel = 4;
  uint32_t redMask = 0x00FF0000u, greenMask = 0x0000FF00u, blueMask = 0x000000FFu;
  uint32_t setBits = 0;  // set in every pixel: a canvas's opaque alpha
  bool mostSignificantFirst = false;

  bool operator==(const PixelFormat&) const = default;

  // The bytes B, G, R, unused: X11 at depth 24 or 32, Wayland's XRGB8888,
  // GDI's 32-bit DIBs.
  static constexpr PixelFormat Xrgb8888() { return {}; }
  // The bytes R, G, B, A with A 255: a canvas's ImageData.
  static constexpr PixelFormat Rgba8888() {
    return {4, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u, false};
  }
  // 16 bits, red on top: X11 at depth 16.
  static constexpr PixelFormat Rgb565() { return {2, 0xF800u, 0x07E0u, 0x001Fu, 0, false}; }
  // 10 bits a channel, red on top: X11 at depth 30.
  static constexpr PixelFormat Xrgb2101010() { return {4, 0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0, false}; }

  // Whether the converters take it: 2 or 4 bytes, each mask one run of 1 to
  // 16 bits inside the pixel, no two overlapping.
  bool Valid() const;
  // The compositor's order whose frame pixels are this format's pixels as
  // they are, byte for byte; none when a frame must be converted.
  std::optional<ChannelOrder> SameAs() const;
  // The pixel value for 0xAARRGGBB (alpha ignored), and the colour a value
  // stands for as 0xFFRRGGBB, each channel widened by repeating its bits.
  uint32_t Encode(uint32_t argb) const;
  uint32_t Decode(uint32_t value) const;
  // A value as it lies in memory at `at`, and back.
  void Store(uint32_t value, void* at) const;
  uint32_t Load(const void* at) const;
};

// A picture of frame pixels: width x height, `stride` pixels a row.
struct FrameView {
  const uint32_t* pixels = nullptr;
  int width = 0, height = 0, stride = 0;
  ChannelOrder order = ChannelOrder::kRgba;

  const uint32_t* Row(int y) const { return pixels + static_cast<std::size_t>(y) * stride; }
  uint32_t Argb(int x, int y) const { return ToArgb(Row(y)[x], order); }
  Rect Bounds() const { return {0, 0, width, height}; }
};

// A picture in a screen's format: width x height, rows `stride` bytes apart.
struct ScreenView {
  uint8_t* bytes = nullptr;
  int width = 0, height = 0, stride = 0;
  PixelFormat format;

  uint8_t* Row(int y) const { return bytes + static_cast<std::size_t>(y) * stride; }
  uint8_t* At(int x, int y) const { return Row(y) + static_cast<std::size_t>(x) * format.bytesPerPixel; }
  Rect Bounds() const { return {0, 0, width, height}; }
};

// Turns rows of frame pixels into a screen's pixels, four or eight at a
// time (SSE2 on x86-64, NEON on arm64, WebAssembly SIMD in a browser).
class PixelConverter {
 public:
  PixelConverter(ChannelOrder from, const PixelFormat& to);
  // `count` frame pixels from `from` as `count` pixels of the format at `to`.
  void Convert(const uint32_t* from, uint8_t* to, int count) const;

 private:
  enum class Kind { kCopy, kSwap, kGeneral };
  struct Channel {
    int in;     // where the channel's byte sits in a frame pixel
    int width;  // its bits on the screen
    int out;    // where they go
  };
  void ConvertGeneral(const uint32_t* from, uint8_t* to, int count) const;

  PixelFormat format_;
  ChannelOrder from_;
  Kind kind_;
  Channel channels_[3];
};

// Fills `area` of a screen picture with one colour, 0xAARRGGBB.
void FillScreen(const ScreenView& screen, const Rect& area, uint32_t argb);

}  // namespace platform
