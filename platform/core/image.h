// Images built from ARGB pixel buffers, drawn by either renderer.
//
// Each frame of an image is a Pixmap of 32-bit ARGB pixels (alpha in the top
// byte). Pixels written between Lock and Unlock become the frame's texture at
// its next draw: Unlock bumps the frame's version, which is how the
// renderers' caches (GL textures, sampled stamps) know to refresh.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Image flags. -1 asks for the default: a filtered texture without mipmaps.
constexpr int kMaskedImage = 1;     // accepted; written pixels keep their alpha
constexpr int kFilteredImage = 2;   // bilinear filtering, else nearest texel
constexpr int kMipmappedImage = 4;  // accepted; no mipmaps are built
constexpr int kDefaultImageFlags = -1;

class Pixmap {
 public:
  Pixmap(int width, int height) : width_(width), height_(height), pixels_(Size(width, height)) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  // Writes outside the pixmap are ignored; reads outside it give 0.
  void WritePixel(int x, int y, uint32_t argb) {
    if (Inside(x, y)) pixels_[static_cast<std::size_t>(y) * width_ + x] = argb;
  }
  uint32_t ReadPixel(int x, int y) const {
    return Inside(x, y) ? pixels_[static_cast<std::size_t>(y) * width_ + x] : 0;
  }
  const uint32_t* Data() const { return pixels_.data(); }

 private:
  static std::size_t Size(int width, int height) {
    return static_cast<std::size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0);
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  int width_;
  int height_;
  std::vector<uint32_t> pixels_;
};

class Image {
 public:
  // Width and height are at least 1, frames at least 1.
  Image(int width, int height, int frames = 1, int flags = kDefaultImageFlags);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Frames() const { return static_cast<int>(frames_.size()); }
  bool Filtered() const { return filtered_; }

  // The point of the image placed on the draw position; scaling is about it.
  void SetHandle(float x, float y) {
    handleX_ = x;
    handleY_ = y;
  }
  float HandleX() const { return handleX_; }
  float HandleY() const { return handleY_; }

  // Frames out of range are clamped to the nearest frame.
  Pixmap& Lock(int frame);
  void Unlock(int frame);
  const Pixmap& Frame(int frame) const { return frames_[ClampFrame(frame)].pixmap; }
  // Changes on every Unlock of the frame; unique across all images, so
  // (Id, frame, Version) names one picture for a cache.
  uint64_t Version(int frame) const { return frames_[ClampFrame(frame)].version; }
  uint64_t Id() const { return id_; }
  int ClampFrame(int frame) const;

 private:
  struct FrameData {
    Pixmap pixmap;
    uint64_t version;
  };
  uint64_t id_;
  int width_;
  int height_;
  bool filtered_;
  float handleX_ = 0;
  float handleY_ = 0;
  std::vector<FrameData> frames_;
};

}  // namespace platform
