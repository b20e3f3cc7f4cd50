#include "core/picture_fit.h"

#include <algorithm>
#include <vector>

#include "core/simd.h"

namespace platform {

namespace {

// Where one screen column (or row) samples the picture: two neighbouring
// pixels and the weight of the second, in 1/256.
struct Tap {
  int first, second;
  unsigned weight;
};

// The screen pixel `offset` (from the placement's edge) of `shown` pixels
// samples the picture of `size` pixels at (offset + 0.5) * size / shown - 0.5.
Tap TapAt(int offset, int size, int shown) {
  const int64_t at = (int64_t{2} * offset + 1) * size * 128 / shown - 128;  // 1/256 pixel
  const int64_t first = at >> 8;  // rounds down, negatives included
  return Tap{static_cast<int>(std::clamp<int64_t>(first, 0, size - 1)),
             static_cast<int>(std::clamp<int64_t>(first + 1, 0, size - 1)),
             static_cast<unsigned>(at - first * 256)};
}

// Each byte (from * (256 - weight) + to * weight + 128) >> 8, two bytes
// at a time: bytes 0 and 2, then 1 and 3, in 16-bit lanes that no sum
// overflows (at most 255 * 256 + 128).
uint32_t Blend(uint32_t a, uint32_t b, unsigned weight) {
  const uint32_t keep = 256 - weight;
  const uint32_t even = ((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight + 0x00800080u) >> 8;
  const uint32_t odd = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight + 0x00800080u) >> 8;
  return (even & 0x00FF00FFu) | ((odd & 0x00FF00FFu) << 8);
}

// Blend for four pixel pairs at once, the same sums in 16-bit lanes: bytes
// of pixels 0 and 1 against `weightsLow`, of pixels 2 and 3 against
// `weightsHigh` (each pixel's weight in its four lanes).
simde__m128i Blend4(simde__m128i a, simde__m128i b, simde__m128i weightsLow, simde__m128i weightsHigh) {
  const simde__m128i zero = simde_mm_setzero_si128();
  const simde__m128i whole = simde_mm_set1_epi16(256), half = simde_mm_set1_epi16(128);
  const auto blendHalf = [&](simde__m128i from, simde__m128i to, simde__m128i weights) {
    const simde__m128i kept = MultiplyLow16(from, simde_mm_sub_epi16(whole, weights));
    const simde__m128i taken = MultiplyLow16(to, weights);
    // Unsigned adds: the sums pass 32767 (never 65535), which signed lanes
    // would overflow on the plain C++ path.
    return simde_mm_srli_epi16(simde_mm_adds_epu16(simde_mm_adds_epu16(kept, taken), half), 8);
  };
  const simde__m128i low = blendHalf(simde_mm_unpacklo_epi8(a, zero), simde_mm_unpacklo_epi8(b, zero), weightsLow);
  const simde__m128i high = blendHalf(simde_mm_unpackhi_epi8(a, zero), simde_mm_unpackhi_epi8(b, zero), weightsHigh);
  return simde_mm_packus_epi16(low, high);
}

// Four pixels from `row`, one at each offset.
simde__m128i Gather4(const uint32_t* row, int a, int b, int c, int d) {
  return simde_mm_set_epi32(static_cast<int>(row[d]), static_cast<int>(row[c]), static_cast<int>(row[b]),
                            static_cast<int>(row[a]));
}

// The screen span [begin, end) of `shown` pixels whose taps reach picture
// pixels in [from, to) of `size`: a tap reads `first` and the one after.
void ReachedSpan(int from, int to, int size, int shown, int& begin, int& end) {
  // Conservative by a pixel each side, then exact by the taps themselves.
  begin = std::max(0, static_cast<int>(int64_t{from - 1} * shown / size) - 1);
  end = std::min(shown, static_cast<int>(int64_t{to + 1} * shown / size) + 2);
  while (begin < end && TapAt(begin, size, shown).second < from) ++begin;
  while (end > begin && TapAt(end - 1, size, shown).first >= to) --end;
}

}  // namespace

Rect FitPicture(int width, int height, int screenWidth, int screenHeight) {
  if (width == screenWidth && height == screenHeight) return {0, 0, width, height};
  // The largest scale that fits, compared without rounding: width / height
  // against screenWidth / screenHeight.
  int shownWidth = screenWidth, shownHeight = screenHeight;
  if (int64_t{screenWidth} * height > int64_t{screenHeight} * width) {
    shownWidth = static_cast<int>(int64_t{width} * screenHeight / height);
  } else {
    shownHeight = static_cast<int>(int64_t{height} * screenWidth / width);
  }
  const int left = (screenWidth - shownWidth) / 2, top = (screenHeight - shownHeight) / 2;
  return {left, top, left + shownWidth, top + shownHeight};
}

namespace {

// The whole-number factor `placement` scales the picture by, or 0.
int WholeFactor(int width, int height, const Rect& placement) {
  const int shownWidth = placement.right - placement.left;
  const int shownHeight = placement.bottom - placement.top;
  const bool whole = shownWidth % width == 0 && shownHeight % height == 0 &&
                     shownWidth / width == shownHeight / height;
  return whole ? shownWidth / width : 0;
}

}  // namespace

Rect ScaledArea(int width, int height, const Rect& area, const Rect& placement) {
  const Rect part = area.Intersection(Rect{0, 0, width, height});
  const int shownWidth = placement.right - placement.left;
  const int shownHeight = placement.bottom - placement.top;
  if (part.Empty() || shownWidth <= 0 || shownHeight <= 0) return {};
  if (const int factor = WholeFactor(width, height, placement); factor > 0) {
    return {placement.left + part.left * factor, placement.top + part.top * factor,
            placement.left + part.right * factor, placement.top + part.bottom * factor};
  }
  int left, right, top, bottom;
  ReachedSpan(part.left, part.right, width, shownWidth, left, right);
  ReachedSpan(part.top, part.bottom, height, shownHeight, top, bottom);
  const Rect reached{placement.left + left, placement.top + top, placement.left + right, placement.top + bottom};
  return reached.Empty() ? Rect{} : reached;
}

Rect CopyScaled(const FrameView& picture, const Rect& area, const ScreenView& screen, const Rect& placement) {
  const int width = picture.width, height = picture.height;
  const Rect written = ScaledArea(width, height, area, placement).Intersection(screen.Bounds());
  if (written.Empty()) return {};
  const PixelConverter converter(picture.order, screen.format);
  const int count = written.right - written.left;
  const auto screenAt = [&](int y) { return screen.At(written.left, y); };

  if (const int factor = WholeFactor(width, height, placement); factor == 1) {
    for (int y = written.top; y < written.bottom; ++y) {
      converter.Convert(picture.Row(y - placement.top) + (written.left - placement.left), screenAt(y), count);
    }
    return written;
  } else if (factor > 1) {
    // Every pixel a factor x factor block: each picture row once as a
    // screen row, then that row again for the block's other rows.
    std::vector<uint32_t> row(static_cast<std::size_t>(count));
    const std::size_t rowBytes = static_cast<std::size_t>(count) * screen.format.bytesPerPixel;
    for (int y = written.top; y < written.bottom; y += factor) {
      const uint32_t* from = picture.Row((y - placement.top) / factor);
      for (int x = 0; x < count; ++x) row[static_cast<std::size_t>(x)] = from[(written.left + x - placement.left) / factor];
      converter.Convert(row.data(), screenAt(y), count);
      for (int repeat = 1; repeat < factor && y + repeat < written.bottom; ++repeat) {
        std::copy_n(screenAt(y), rowBytes, screenAt(y + repeat));
      }
    }
    return written;
  }

  const int shownWidth = placement.right - placement.left;
  const int shownHeight = placement.bottom - placement.top;
  std::vector<Tap> columns(static_cast<std::size_t>(count));
  for (int x = written.left; x < written.right; ++x) {
    columns[static_cast<std::size_t>(x - written.left)] = TapAt(x - placement.left, width, shownWidth);
  }
  // A row is filtered in the picture's own order, then converted.
  std::vector<uint32_t> row(static_cast<std::size_t>(count));
  for (int y = written.top; y < written.bottom; ++y) {
    const Tap taps = TapAt(y - placement.top, height, shownHeight);
    const uint32_t* upper = picture.Row(taps.first);
    const uint32_t* lower = picture.Row(taps.second);
    uint32_t* to = row.data();
    const simde__m128i rowWeight = simde_mm_set1_epi16(static_cast<int16_t>(taps.weight));
    int x = 0;
    // Four screen pixels at a time, the same sums as Blend's.
    for (; x + 4 <= count; x += 4) {
      const Tap* c = &columns[static_cast<std::size_t>(x)];
      const auto weights = [](const Tap& p, const Tap& q) {
        const auto wp = static_cast<int16_t>(p.weight), wq = static_cast<int16_t>(q.weight);
        return simde_mm_set_epi16(wq, wq, wq, wq, wp, wp, wp, wp);
      };
      const simde__m128i low = weights(c[0], c[1]), high = weights(c[2], c[3]);
      const simde__m128i above = Blend4(Gather4(upper, c[0].first, c[1].first, c[2].first, c[3].first),
                                        Gather4(upper, c[0].second, c[1].second, c[2].second, c[3].second),
                                        low, high);
      const simde__m128i below = Blend4(Gather4(lower, c[0].first, c[1].first, c[2].first, c[3].first),
                                        Gather4(lower, c[0].second, c[1].second, c[2].second, c[3].second),
                                        low, high);
      simde_mm_storeu_si128(reinterpret_cast<simde__m128i*>(to + x), Blend4(above, below, rowWeight, rowWeight));
    }
    for (; x < count; ++x) {
      const Tap& column = columns[static_cast<std::size_t>(x)];
      const uint32_t above = Blend(upper[column.first], upper[column.second], column.weight);
      const uint32_t below = Blend(lower[column.first], lower[column.second], column.weight);
      to[x] = Blend(above, below, taps.weight);
    }
    converter.Convert(row.data(), screenAt(y), count);
  }
  return written;
}

}  // namespace platform
