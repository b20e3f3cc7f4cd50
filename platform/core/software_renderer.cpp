#include "core/software_renderer.h"

#include <algorithm>
#include <cmath>

#include "core/simd.h"

namespace platform {

namespace {

constexpr int64_t kSubpixel = 256;  // vertex positions snap to 1/256 pixel
constexpr int64_t kHalfPixel = kSubpixel / 2;
// Draws covering more pixels than this are sampled directly, not cached.
constexpr int kMaxStampPixels = 64 * 64;
constexpr std::size_t kMaxStamps = 1024;
// Positions beyond this many pixels are off any screen; skipping them keeps
// the fixed-point arithmetic far from overflow.
constexpr float kFarAway = 1 << 22;

// floor() without a library call, for values well inside the int64 range.
inline int64_t FloorToInt(double v) {
  const auto t = static_cast<int64_t>(v);
  return t > v ? t - 1 : t;
}

// A position in 1/256 pixel, rounded to the nearest with ties to even, as
// the GL rasteriser snaps vertices. SSE2 does that in one instruction; other
// machines' conversions round ties differently (away from zero on arm64), so
// they take nearbyint under the default rounding mode, which is ties to even.
inline int64_t Snap(float v) {
  const double subpixels = static_cast<double>(v) * kSubpixel;
#if defined(SIMDE_X86_SSE2_NATIVE) && defined(__x86_64__)
  return simde_mm_cvtsd_si64(simde_mm_set_sd(subpixels));
#else
  return static_cast<int64_t>(std::nearbyint(subpixels));
#endif
}

// Division by 256 rounding down and up (>> on a negative value is an
// arithmetic shift in C++20).
inline int64_t FloorDiv256(int64_t a) { return a >> 8; }
inline int64_t CeilDiv256(int64_t a) { return -((-a) >> 8); }

// First and one-past-last pixel whose centre lies in [lo, hi) (1/256 units).
inline void CoveredPixels(int64_t lo, int64_t hi, int64_t& begin, int64_t& end) {
  begin = CeilDiv256(lo - kHalfPixel);
  end = CeilDiv256(hi - kHalfPixel);
}
void CoveredPixels(double lo, double hi, int64_t& begin, int64_t& end) {
  begin = -FloorToInt(-(lo - kHalfPixel) / kSubpixel);
  end = -FloorToInt(-(hi - kHalfPixel) / kSubpixel);
}

// 8-bit product with the rounding of the GL rasteriser: about a * b / 255.
inline unsigned Mul8(unsigned a, unsigned b) {
  const unsigned x = a * b + 128;
  return (x + (x >> 8)) >> 8;
}

// 8-bit linear interpolation with an 8-bit weight.
inline unsigned Lerp8(unsigned a, unsigned b, unsigned weight) {
  return (a * 256 + (static_cast<int>(b) - static_cast<int>(a)) * static_cast<int>(weight) + 128) >> 8;
}

inline unsigned Channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// Where each channel sits in a frame pixel of the order R, G, B, A. Frames
// of the order B, G, R, A are drawn by the same code with a tint whose red
// and blue changed places (SoftwareRenderer::InFrameOrder).
constexpr int kRed = 0, kGreen = 8, kBlue = 16, kAlpha = 24;

uint32_t LerpPixel(uint32_t a, uint32_t b, unsigned weight) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    out |= Lerp8(Channel(a, shift), Channel(b, shift), weight) << shift;
  }
  return out;
}

// Where along one axis of the texture a pixel centre falls.
struct TexelSpan {
  int i0, i1;       // texels to blend, clamped to the edge
  unsigned weight;  // of i1, in 1/256
};

TexelSpan SampleAxis(double centre, double q0, double q1, int size, bool filtered) {
  const double u = (centre - q0) / (q1 - q0);
  if (!filtered) {
    // Nearest texel. A pixel centre exactly on a texel boundary may go either
    // way on a GPU; here it takes the texel to the right (or below).
    const int i = std::clamp(static_cast<int>(std::floor(u * size)), 0, size - 1);
    return TexelSpan{i, i, 0};
  }
  const int64_t fixed = FloorToInt((u * size - 0.5) * 256.0 + 0.5);
  const int64_t i0 = FloorDiv256(fixed);
  const auto weight = static_cast<unsigned>(fixed - i0 * 256);
  return TexelSpan{static_cast<int>(std::clamp<int64_t>(i0, 0, size - 1)),
                   static_cast<int>(std::clamp<int64_t>(i0 + 1, 0, size - 1)), weight};
}

uint32_t Sample(const Pixmap& pixmap, const TexelSpan& u, const TexelSpan& v) {
  const uint32_t top = LerpPixel(pixmap.ReadPixel(u.i0, v.i0), pixmap.ReadPixel(u.i1, v.i0), u.weight);
  const uint32_t bottom =
      LerpPixel(pixmap.ReadPixel(u.i0, v.i1), pixmap.ReadPixel(u.i1, v.i1), u.weight);
  return LerpPixel(top, bottom, v.weight);
}

// One sampled texel (a frame pixel), tinted and blended onto one pixel.
inline void BlendPixel(uint32_t& dst, uint32_t texel, const DrawState& state) {
  const unsigned alpha = Mul8(Channel(texel, kAlpha), state.alpha);
  const unsigned r = Mul8(Channel(texel, kRed), state.colour.r);
  const unsigned g = Mul8(Channel(texel, kGreen), state.colour.g);
  const unsigned b = Mul8(Channel(texel, kBlue), state.colour.b);
  if (state.blend == kLightBlend) {
    const unsigned outR = std::min(255u, Channel(dst, kRed) + Mul8(r, alpha));
    const unsigned outG = std::min(255u, Channel(dst, kGreen) + Mul8(g, alpha));
    const unsigned outB = std::min(255u, Channel(dst, kBlue) + Mul8(b, alpha));
    dst = 0xFF000000u | (outR << kRed) | (outG << kGreen) | (outB << kBlue);
  } else if (alpha >= 128) {
    dst = 0xFF000000u | (r << kRed) | (g << kGreen) | (b << kBlue);
  }
}

// Mul8 on eight 16-bit lanes. The sums pass 32767 (never 65535): added as
// unsigned, which signed lanes would overflow on the plain C++ path.
inline simde__m128i Mul8x8(simde__m128i a, simde__m128i b) {
  const simde__m128i x = simde_mm_adds_epu16(MultiplyLow16(a, b), simde_mm_set1_epi16(128));
  return simde_mm_srli_epi16(simde_mm_adds_epu16(x, simde_mm_srli_epi16(x, 8)), 8);
}

// Texels tinted and added with saturation to pixels, two at a time (one
// 8-byte half of a register). `tint` holds (r, g, b, alpha) per pixel in
// 16-bit lanes. With opaque texels and full alpha, multiplying by the alpha
// changes nothing, so that product is skipped.
template <bool kOpaque>
inline simde__m128i LightHalf(simde__m128i texels16, simde__m128i tint) {
  const simde__m128i tinted = Mul8x8(texels16, tint);
  if constexpr (kOpaque) return tinted;
  const simde__m128i alpha = simde_mm_shufflehi_epi16(simde_mm_shufflelo_epi16(tinted, 0xFF), 0xFF);
  return Mul8x8(tinted, alpha);
}

template <bool kOpaque>
void LightRow(uint32_t* dst, const uint32_t* texels, int count, simde__m128i tint) {
  const simde__m128i zero = simde_mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const simde__m128i t = simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(texels + i));
    const simde__m128i low = LightHalf<kOpaque>(simde_mm_unpacklo_epi8(t, zero), tint);
    const simde__m128i high = LightHalf<kOpaque>(simde_mm_unpackhi_epi8(t, zero), tint);
    simde__m128i* d = reinterpret_cast<simde__m128i*>(dst + i);
    // The destination's alpha byte is 255 and saturates there.
    simde_mm_storeu_si128(d, simde_mm_adds_epu8(simde_mm_loadu_si128(d), simde_mm_packus_epi16(low, high)));
  }
  for (; i + 2 <= count; i += 2) {
    const simde__m128i t = simde_mm_loadl_epi64(reinterpret_cast<const simde__m128i*>(texels + i));
    const simde__m128i added = LightHalf<kOpaque>(simde_mm_unpacklo_epi8(t, zero), tint);
    simde__m128i* d = reinterpret_cast<simde__m128i*>(dst + i);
    simde_mm_storel_epi64(d, simde_mm_adds_epu8(simde_mm_loadl_epi64(d), simde_mm_packus_epi16(added, zero)));
  }
  if (i < count) {
    const simde__m128i t = simde_mm_cvtsi32_si128(static_cast<int>(texels[i]));
    const simde__m128i added = LightHalf<kOpaque>(simde_mm_unpacklo_epi8(t, zero), tint);
    const simde__m128i d = simde_mm_cvtsi32_si128(static_cast<int>(dst[i]));
    dst[i] = static_cast<uint32_t>(simde_mm_cvtsi128_si32(simde_mm_adds_epu8(d, simde_mm_packus_epi16(added, zero))));
  }
}

// Fills `count` pixels with one, four at a time (the compiler leaves a
// plain fill loop at one pixel a store).
void FillPixels(uint32_t* pixels, std::size_t count, uint32_t pixel) {
  const simde__m128i four = simde_mm_set1_epi32(static_cast<int>(pixel));
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) simde_mm_storeu_si128(reinterpret_cast<simde__m128i*>(pixels + i), four);
  for (; i < count; ++i) pixels[i] = pixel;
}

// Adds one pixel to `count` pixels with saturation, four at a time.
void AddPixelsSaturated(uint32_t* pixels, int count, uint32_t pixel) {
  const simde__m128i four = simde_mm_set1_epi32(static_cast<int>(pixel));
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    simde__m128i* at = reinterpret_cast<simde__m128i*>(pixels + i);
    simde_mm_storeu_si128(at, simde_mm_adds_epu8(simde_mm_loadu_si128(at), four));
  }
  for (; i < count; ++i) {
    const simde__m128i sum =
        simde_mm_adds_epu8(simde_mm_cvtsi32_si128(static_cast<int>(pixels[i])), four);
    pixels[i] = static_cast<uint32_t>(simde_mm_cvtsi128_si32(sum));
  }
}

// BlendPixel of a white texel over a run of pixels: every pixel of a solid
// draw gets the same tinted colour, so the run is one saturating add (light
// blending) or one fill (masked, when the alpha passes the mask's cut).
void BlendSolidRun(uint32_t* pixels, int count, const DrawState& state) {
  const unsigned alpha = Mul8(255, state.alpha);
  const unsigned r = Mul8(255, state.colour.r), g = Mul8(255, state.colour.g), b = Mul8(255, state.colour.b);
  if (state.blend == kLightBlend) {
    // The added alpha of 255 saturates the destination's alpha at 255.
    const uint32_t added = 0xFF000000u | (Mul8(r, alpha) << kRed) | (Mul8(g, alpha) << kGreen) |
                           (Mul8(b, alpha) << kBlue);
    AddPixelsSaturated(pixels, count, added);
  } else if (alpha >= 128) {
    FillPixels(pixels, static_cast<std::size_t>(count), 0xFF000000u | (r << kRed) | (g << kGreen) | (b << kBlue));
  }
}

}  // namespace

// Where one image draw lands: its snapped corners and the pixels it covers.
struct SoftwareRenderer::Placement {
  int64_t x0, y0, x1, y1;  // 1/256 pixel; x1 < x0 when mirrored
  int64_t left, top, right, bottom;  // covered pixels, right and bottom excluded
};

struct SoftwareRenderer::Stamp {
  int width, height;
  std::vector<uint32_t> texels;  // sampled, before tint and blending
  bool opaque;                   // every texel has alpha 255
};

std::size_t SoftwareRenderer::StampKeyHash::operator()(const StampKey& key) const {
  // The spans are small (a stamp is at most 64 x 64 pixels): 16 bits each
  // keep them apart.
  const uint64_t spans = (static_cast<uint64_t>(key.spanX0) & 0xFFFF) |
                         (static_cast<uint64_t>(key.spanX1) & 0xFFFF) << 16 |
                         (static_cast<uint64_t>(key.spanY0) & 0xFFFF) << 32 |
                         (static_cast<uint64_t>(key.spanY1) & 0xFFFF) << 48;
  const uint64_t hash = (spans ^ (key.version * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull;
  return static_cast<std::size_t>(hash ^ (hash >> 32));
}

DamageRegion FrameBuffer::Clear(uint32_t framePixel) {
  DamageRegion changed(Bounds());
  if (uniform_ && uniformPixel_ == framePixel) {
    // Only the drawn region differs from the colour.
    changed = drawn_;
    for (const Rect& area : drawn_.Rects()) {
      for (int y = area.top; y < area.bottom; ++y) {
        FillPixels(Row(y) + area.left, static_cast<std::size_t>(area.right - area.left), framePixel);
      }
    }
  } else {
    FillPixels(pixels_, static_cast<std::size_t>(width_) * height_, framePixel);
  }
  uniform_ = true;
  uniformPixel_ = framePixel;
  drawn_.Clear();
  return changed;
}

FramePair::FramePair(int width, int height, ChannelOrder order, FrameMemory& memory)
    : memory_(memory), buffers_{FrameBuffer(width, height, order), FrameBuffer(width, height, order)} {
  const uint32_t black = InOrder(0xFF000000u, order);
  for (int index : {0, 1}) {
    buffers_[index].Bind(memory_.Writable(index));
    buffers_[index].Clear(black);
  }
  Rebind();
}

FrameBuffer& FramePair::Back() {
  if (!backWritable_) {
    buffers_[back_].Bind(memory_.Writable(back_));
    backWritable_ = true;
  }
  return buffers_[back_];
}

void FramePair::Rebind() {
  for (int index : {0, 1}) buffers_[index].Bind(const_cast<uint32_t*>(memory_.Pixels(index)));
  backWritable_ = false;
}

FrameDamage FramePair::Exchange() {
  // Both cleared to one colour since: they differ only where drawn on.
  uint32_t finishedColour = 0, shownColour = 0;
  if (Back().Uniform(finishedColour) && Front().Uniform(shownColour) &&
      finishedColour == shownColour) {
    differ_ = Back().Drawn();
    differ_.Add(Front().Drawn());
  }
  back_ = 1 - back_;
  backWritable_ = false;
  FrameDamage damage{differ_, changedSinceShown_};
  if (wholeExchangesLeft_ > 0) {
    damage.sinceLast = damage.sinceBeforeLast = DamageRegion(Back().Bounds());
    --wholeExchangesLeft_;
  }
  changedSinceShown_.Clear();
  return damage;
}

namespace {

// Where a renderer's buffers live: memory the screen lends, or its own.
FrameMemory& MemoryFor(Screen* screen, int width, int height, ChannelOrder order,
                       std::unique_ptr<OwnFrameMemory>& own) {
  if (screen != nullptr) {
    if (FrameMemory* lent = screen->MemoryFor(width, height, order)) return *lent;
  }
  own = std::make_unique<OwnFrameMemory>(width, height);
  return *own;
}

}  // namespace

SoftwareRenderer::SoftwareRenderer(int width, int height, Screen* screen)
    : SoftwareRenderer(width, height, screen, screen != nullptr ? screen->Order() : ChannelOrder::kRgba) {}

SoftwareRenderer::SoftwareRenderer(int width, int height, Screen* screen, ChannelOrder order)
    : screen_(screen), order_(order), frames_(width, height, order, MemoryFor(screen, width, height, order, ownMemory_)) {}

DrawState SoftwareRenderer::InFrameOrder(const DrawState& state) const {
  // Every blend treats the three colour channels alike: a tint's red and
  // blue change places with the frame's.
  DrawState ordered = state;
  if (order_ == ChannelOrder::kBgra) std::swap(ordered.colour.r, ordered.colour.b);
  return ordered;
}

SoftwareRenderer::~SoftwareRenderer() = default;

void SoftwareRenderer::DisplayLost(bool lost) {
  if (displayLost_ && !lost) frames_.ForgetShown();
  displayLost_ = lost;
}

void SoftwareRenderer::Cls(Rgb colour) {
  if (displayLost_) return;
  frames_.Clear(FramePixel(colour.Argb()));
}

bool SoftwareRenderer::Place(const Image& image, float x, float y, const DrawState& state,
                             Placement& placement) const {
  const Quad quad = ImageQuad(image, x, y, state.scaleX, state.scaleY);
  if (!(std::fabs(quad.x0) < kFarAway && std::fabs(quad.x1) < kFarAway &&
        std::fabs(quad.y0) < kFarAway && std::fabs(quad.y1) < kFarAway)) {
    return false;
  }
  placement = Placement{Snap(quad.x0), Snap(quad.y0), Snap(quad.x1), Snap(quad.y1), 0, 0, 0, 0};
  CoveredPixels(std::min(placement.x0, placement.x1), std::max(placement.x0, placement.x1),
                placement.left, placement.right);
  CoveredPixels(std::min(placement.y0, placement.y1), std::max(placement.y0, placement.y1),
                placement.top, placement.bottom);
  return placement.left < placement.right && placement.top < placement.bottom &&
         placement.right > 0 && placement.bottom > 0 && placement.left < Width() &&
         placement.top < Height();
}

void SoftwareRenderer::DrawImage(const Image& image, int frame, float x, float y,
                                 const DrawState& state) {
  Placement placement;
  if (displayLost_ || !Place(image, x, y, state, placement)) return;
  const int64_t covered = (placement.right - placement.left) * (placement.bottom - placement.top);
  if (covered > kMaxStampPixels) {
    SamplePixelByPixel(image, frame, placement, InFrameOrder(state));
  } else {
    Composite(StampFor(image, frame, placement), placement, InFrameOrder(state));
  }
}

void SoftwareRenderer::DrawImagePlain(const Image& image, int frame, float x, float y,
                                      const DrawState& state) {
  Placement placement;
  if (displayLost_ || !Place(image, x, y, state, placement)) return;
  SamplePixelByPixel(image, frame, placement, InFrameOrder(state));
}

const SoftwareRenderer::Stamp& SoftwareRenderer::StampFor(const Image& image, int frame,
                                                          const Placement& placement) {
  const int64_t baseX = placement.left * kSubpixel;
  const int64_t baseY = placement.top * kSubpixel;
  const StampKey key{image.Id(),          image.Version(frame), placement.x0 - baseX,
                     placement.x1 - baseX, placement.y0 - baseY, placement.y1 - baseY};
  const std::size_t hash = StampKeyHash{}(key);
  RecentStamp& recent = recent_[hash % recent_.size()];
  if (recent.stamp != nullptr && recent.key == key) return *recent.stamp;

  auto found = stamps_.find(key);
  if (found == stamps_.end()) {
    if (stamps_.size() >= kMaxStamps) {
      stamps_.clear();
      recent_.fill(RecentStamp{});
    }
    auto stamp = std::make_unique<Stamp>();
    stamp->width = static_cast<int>(placement.right - placement.left);
    stamp->height = static_cast<int>(placement.bottom - placement.top);
    stamp->texels.resize(static_cast<std::size_t>(stamp->width) * stamp->height);
    const Pixmap& pixmap = image.Frame(frame);
    for (int row = 0; row < stamp->height; ++row) {
      const TexelSpan v = SampleAxis(static_cast<double>(row * kSubpixel + kHalfPixel),
                                     static_cast<double>(key.spanY0),
                                     static_cast<double>(key.spanY1), image.Height(),
                                     image.Filtered());
      for (int column = 0; column < stamp->width; ++column) {
        const TexelSpan u = SampleAxis(static_cast<double>(column * kSubpixel + kHalfPixel),
                                       static_cast<double>(key.spanX0),
                                       static_cast<double>(key.spanX1), image.Width(),
                                       image.Filtered());
        stamp->texels[static_cast<std::size_t>(row) * stamp->width + column] =
            FramePixel(Sample(pixmap, u, v));
      }
    }
    stamp->opaque = std::all_of(stamp->texels.begin(), stamp->texels.end(),
                                [](uint32_t texel) { return Channel(texel, kAlpha) == 255; });
    found = stamps_.emplace(key, std::move(stamp)).first;
  }
  recent = RecentStamp{key, found->second.get()};
  return *recent.stamp;
}

void SoftwareRenderer::Composite(const Stamp& stamp, const Placement& placement,
                                 const DrawState& state) {
  FrameBuffer& target = frames_.Back();
  const int left = static_cast<int>(std::max<int64_t>(placement.left, 0));
  const int top = static_cast<int>(std::max<int64_t>(placement.top, 0));
  const int right = static_cast<int>(std::min<int64_t>(placement.right, target.Width()));
  const int bottom = static_cast<int>(std::min<int64_t>(placement.bottom, target.Height()));
  const int skipX = left - static_cast<int>(placement.left);
  const int skipY = top - static_cast<int>(placement.top);
  frames_.Touch(Rect{left, top, right, bottom});
  const simde__m128i tint = simde_mm_setr_epi16(state.colour.r, state.colour.g, state.colour.b, state.alpha,
                                      state.colour.r, state.colour.g, state.colour.b, state.alpha);
  for (int y = top; y < bottom; ++y) {
    uint32_t* dst = target.Row(y) + left;
    const uint32_t* texels =
        stamp.texels.data() + static_cast<std::size_t>(y - top + skipY) * stamp.width + skipX;
    if (state.blend == kLightBlend) {
      if (stamp.opaque && state.alpha == 255) {
        LightRow<true>(dst, texels, right - left, tint);
      } else {
        LightRow<false>(dst, texels, right - left, tint);
      }
    } else {
      for (int i = 0; i < right - left; ++i) BlendPixel(dst[i], texels[i], state);
    }
  }
}

void SoftwareRenderer::SamplePixelByPixel(const Image& image, int frame,
                                          const Placement& placement, const DrawState& state) {
  FrameBuffer& target = frames_.Back();
  const int64_t x0 = placement.x0, x1 = placement.x1, y0 = placement.y0, y1 = placement.y1;
  const int64_t left = std::max<int64_t>(placement.left, 0);
  const int64_t top = std::max<int64_t>(placement.top, 0);
  const int64_t right = std::min<int64_t>(placement.right, target.Width());
  const int64_t bottom = std::min<int64_t>(placement.bottom, target.Height());
  frames_.Touch(Rect{int(left), int(top), int(right), int(bottom)});
  const Pixmap& pixmap = image.Frame(frame);
  for (int64_t py = top; py < bottom; ++py) {
    const TexelSpan v = SampleAxis(static_cast<double>(py * kSubpixel + kHalfPixel),
                                   static_cast<double>(y0), static_cast<double>(y1),
                                   image.Height(), image.Filtered());
    uint32_t* row = target.Row(static_cast<int>(py));
    for (int64_t px = left; px < right; ++px) {
      const TexelSpan u = SampleAxis(static_cast<double>(px * kSubpixel + kHalfPixel),
                                     static_cast<double>(x0), static_cast<double>(x1),
                                     image.Width(), image.Filtered());
      BlendPixel(row[px], FramePixel(Sample(pixmap, u, v)), state);
    }
  }
}

void SoftwareRenderer::DrawOval(float x, float y, float width, float height,
                                const DrawState& state) {
  if (displayLost_) return;
  const std::vector<Point> corners = OvalCorners(x, y, width, height, state.scaleX, state.scaleY);
  const DrawState ordered = InFrameOrder(state);
  std::vector<std::pair<int64_t, int64_t>> snapped;
  snapped.reserve(corners.size());
  for (const Point& corner : corners) {
    if (!(std::fabs(corner.x) < kFarAway && std::fabs(corner.y) < kFarAway)) return;
    snapped.emplace_back(Snap(corner.x), Snap(corner.y));
  }
  int64_t minY = snapped[0].second, maxY = snapped[0].second;
  for (const auto& corner : snapped) {
    minY = std::min(minY, corner.second);
    maxY = std::max(maxY, corner.second);
  }
  FrameBuffer& target = frames_.Back();
  int64_t top, bottom;
  CoveredPixels(static_cast<double>(minY), static_cast<double>(maxY), top, bottom);
  top = std::max<int64_t>(top, 0);
  bottom = std::min<int64_t>(bottom, target.Height());
  if (top >= bottom) return;
  // The polygon is convex: each row centre crosses its outline twice. Each
  // edge is walked once, over the rows whose centres it spans.
  std::vector<std::pair<double, double>> spans(static_cast<std::size_t>(bottom - top), {INFINITY, -INFINITY});
  for (std::size_t i = 0; i < snapped.size(); ++i) {
    const auto [ax, ay] = snapped[i];
    const auto [bx, by] = snapped[(i + 1) % snapped.size()];
    if (ay == by) continue;
    int64_t first, last;
    CoveredPixels(std::min(ay, by), std::max(ay, by), first, last);
    for (int64_t py = std::max(first, top); py < std::min(last, bottom); ++py) {
      const int64_t centre = py * kSubpixel + kHalfPixel;
      const double crossing =
          static_cast<double>(ax) + static_cast<double>(centre - ay) * static_cast<double>(bx - ax) /
                                        static_cast<double>(by - ay);
      auto& [from, to] = spans[static_cast<std::size_t>(py - top)];
      from = std::min(from, crossing);
      to = std::max(to, crossing);
    }
  }
  // A solid draw is an image draw of one white texel.
  Rect drawn;
  for (int64_t py = top; py < bottom; ++py) {
    const auto [from, to] = spans[static_cast<std::size_t>(py - top)];
    if (!(from < to)) continue;
    int64_t left, right;
    CoveredPixels(from, to, left, right);
    left = std::max<int64_t>(left, 0);
    right = std::min<int64_t>(right, target.Width());
    if (left >= right) continue;
    drawn.Include(Rect{int(left), int(py), int(right), int(py) + 1});
    BlendSolidRun(target.Row(static_cast<int>(py)) + left, static_cast<int>(right - left), ordered);
  }
  // The disc's box: a few corner pixels more than it drew, one rectangle
  // rather than a row each.
  frames_.Touch(drawn);
}

void SoftwareRenderer::Present(bool vsync) {
  if (displayLost_) return;
  const FrameDamage damage = frames_.Exchange();
  if (screen_ != nullptr) {
    screen_->Show(frames_.Front().View(), damage, vsync);
    frames_.Rebind();
  }
}

std::vector<uint32_t> SoftwareRenderer::ReadBack() {
  const FrameBuffer& back = frames_.Back();
  std::vector<uint32_t> pixels(back.Data(), back.Data() + static_cast<std::size_t>(back.Width()) * back.Height());
  for (uint32_t& pixel : pixels) pixel = ToArgb(pixel, order_) | 0xFF000000u;
  return pixels;
}

}  // namespace platform
