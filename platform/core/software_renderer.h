// SoftwareRenderer: CPU compositing into two frame buffers that exchange
// roles at every present.
//
// Image draws are sampled the way the GL reference path's rasteriser does
// (vertex positions snapped to 1/256 pixel, pixel centres inside the quad,
// texel coordinates rounded to 1/256, 8-bit bilinear lerps, 8-bit products),
// so both paths give the same pixels within 1 per channel. The sampled
// picture of a draw depends only on the image and on the draw's size and
// sub-pixel offset, so it is cached as a stamp: a frame of thousands of small
// marks of a few sizes samples each size once and then only tints and adds
// (saturating vector adds). Draws too large for a stamp take the plain path,
// which samples pixel by pixel with the same arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/pixel_format.h"
#include "core/renderer.h"
#include "core/screen.h"

namespace platform {

// A frame buffer that knows which of its pixels drawing has touched: it
// remembers when it was last filled with one colour and the region drawn on
// since, so clearing to the same colour again refills only that region, and
// the screen can be sent only what changed. Its pixels live where its
// FrameMemory says.
class FrameBuffer {
 public:
  FrameBuffer(int width, int height, ChannelOrder order) : width_(width), height_(height), order_(order) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  ChannelOrder Order() const { return order_; }
  uint32_t* Row(int y) { return pixels_ + static_cast<std::size_t>(y) * width_; }
  const uint32_t* Data() const { return pixels_; }
  FrameView View() const { return FrameView{pixels_, width_, height_, width_, order_}; }
  // One pixel as 0xAARRGGBB.
  uint32_t Pixel(int x, int y) const { return ToArgb(pixels_[static_cast<std::size_t>(y) * width_ + x], order_); }
  Rect Bounds() const { return Rect{0, 0, width_, height_}; }
  // Where the pixels are now.
  void Bind(uint32_t* pixels) { pixels_ = pixels; }

  // Fills every pixel with one frame pixel; returns the region that changed.
  DamageRegion Clear(uint32_t framePixel);
  // Drawing is about to change the pixels in `area` (inside the bounds).
  void Touch(const Rect& area) { drawn_.Add(area); }
  // True when every pixel outside Drawn() is the same `pixel`.
  bool Uniform(uint32_t& pixel) const {
    pixel = uniformPixel_;
    return uniform_;
  }
  const DamageRegion& Drawn() const { return drawn_; }

 private:
  int width_;
  int height_;
  ChannelOrder order_;
  uint32_t* pixels_ = nullptr;
  bool uniform_ = false;  // every pixel outside drawn_ is uniformPixel_
  uint32_t uniformPixel_ = 0;
  DamageRegion drawn_;
};

// The two buffers' pixels in memory of the compositor's own, for a screen
// that lends none.
class OwnFrameMemory : public FrameMemory {
 public:
  OwnFrameMemory(int width, int height)
      : pixels_{std::vector<uint32_t>(static_cast<std::size_t>(width) * height),
                std::vector<uint32_t>(static_cast<std::size_t>(width) * height)} {}
  const uint32_t* Pixels(int index) override { return pixels_[index].data(); }
  uint32_t* Writable(int index) override { return pixels_[index].data(); }

 private:
  std::vector<uint32_t> pixels_[2];
};

// The back and the front buffer, and the one record of where they differ:
// every change to the back buffer goes through here.
class FramePair {
 public:
  // Both buffers start black.
  FramePair(int width, int height, ChannelOrder order, FrameMemory& memory);
  // The back buffer, to draw on: its pixels once nothing else reads them.
  FrameBuffer& Back();
  const FrameBuffer& Back() const { return buffers_[back_]; }
  const FrameBuffer& Front() const { return buffers_[1 - back_]; }

  // Drawing is about to change `area` of the back buffer (inside its bounds).
  void Touch(const Rect& area) {
    Back().Touch(area);
    differ_.Add(area);
    changedSinceShown_.Add(area);
  }
  void Clear(uint32_t framePixel) {
    const DamageRegion changed = Back().Clear(framePixel);
    differ_.Add(changed);
    changedSinceShown_.Add(changed);
  }
  // The screen no longer holds what was presented: the next two exchanges
  // (one for each picture a screen may keep) report every pixel changed.
  void ForgetShown() { wholeExchangesLeft_ = 2; }
  // The back buffer becomes the front one and the front one the back; returns
  // where the new front differs from the old one, and from the front before
  // that (the picture its buffer held when it was last the front).
  FrameDamage Exchange();
  // The buffers' pixels may have moved (a screen was shown the front one).
  void Rebind();

 private:
  FrameMemory& memory_;
  FrameBuffer buffers_[2];
  int back_ = 0;
  bool backWritable_ = false;  // Back()'s pixels are bound for writing
  // Outside it the two buffers are the same.
  DamageRegion differ_;
  // What changed in the back buffer since it was last the front one.
  DamageRegion changedSinceShown_;
  int wholeExchangesLeft_ = 0;
};

class SoftwareRenderer : public Renderer, public DisplayListener {
 public:
  // `screen` may be null: frames are then composited but shown nowhere.
  // Pixels are held in the screen's channel order (ChannelOrder), or in
  // `order` where given; the pictures are the same either way.
  SoftwareRenderer(int width, int height, Screen* screen = nullptr);
  SoftwareRenderer(int width, int height, Screen* screen, ChannelOrder order);
  ~SoftwareRenderer() override;

  int Width() const override { return frames_.Back().Width(); }
  int Height() const override { return frames_.Back().Height(); }
  void Cls(Rgb colour) override;
  void DrawImage(const Image& image, int frame, float x, float y,
                 const DrawState& state) override;
  void DrawOval(float x, float y, float width, float height, const DrawState& state) override;
  void Present(bool vsync) override;
  std::vector<uint32_t> ReadBack() override;
  // While the display is lost nothing is drawn or presented; once it is
  // back, the next present sends the whole picture.
  void DisplayLost(bool lost) override;

  // The same draw without the stamp cache: samples every pixel afresh.
  void DrawImagePlain(const Image& image, int frame, float x, float y, const DrawState& state);

  const FrameBuffer& Back() const { return frames_.Back(); }
  const FrameBuffer& Front() const { return frames_.Front(); }
  ChannelOrder Order() const { return order_; }

 private:
  struct Placement;
  struct Stamp;
  struct StampKey {
    uint64_t imageId, version;
    int64_t spanX0, spanX1, spanY0, spanY1;
    bool operator==(const StampKey&) const = default;
  };
  struct StampKeyHash {
    std::size_t operator()(const StampKey& key) const;
  };

  // Where the draw lands; false when it covers no pixel of the frame.
  bool Place(const Image& image, float x, float y, const DrawState& state,
             Placement& placement) const;
  void SamplePixelByPixel(const Image& image, int frame, const Placement& placement,
                          const DrawState& state);
  const Stamp& StampFor(const Image& image, int frame, const Placement& placement);
  void Composite(const Stamp& stamp, const Placement& placement, const DrawState& state);

  // 0xAARRGGBB as a pixel of the frames, and a draw's colour in their order.
  uint32_t FramePixel(uint32_t argb) const { return InOrder(argb, order_); }
  DrawState InFrameOrder(const DrawState& state) const;

  Screen* screen_;
  ChannelOrder order_;
  bool displayLost_ = false;
  std::unique_ptr<OwnFrameMemory> ownMemory_;  // where the screen lends none
  FramePair frames_;
  std::unordered_map<StampKey, std::unique_ptr<Stamp>, StampKeyHash> stamps_;
  // The stamps used lately, by hash, to skip the map for the few sizes a
  // frame of marks keeps coming back to.
  struct RecentStamp {
    StampKey key{};
    const Stamp* stamp = nullptr;
  };
  std::array<RecentStamp, 256> recent_{};
};

}  // namespace platform
