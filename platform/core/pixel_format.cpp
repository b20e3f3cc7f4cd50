/*
 * Encodes colours into a screen's pixel layout and decodes them back, one pixel at a time or in
 * SIMD rows. PixelConverter's constructor asks SameAs whether frame pixels already match the
 * screen's and settles on a plain copy, a red and blue swap or the general path, so Convert only
 * dispatches. The general path gives the same pixels as Encode followed by Store, which also
 * finish what is left after its last full SIMD group. Formats are expected to pass Valid first,
 * since the shift counts come straight from their masks.
 */
#include "core/pixel_format.h"

#include <bit>
#include <cstring>

#include "core/simd.h"

namespace platform {

namespace {

int LowBit(uint32_t mask) { return std::countr_zero(mask); }
int Width(uint32_t mask) { return std::popcount(mask); }
// The span from lowest to highest set bit equals the number of set bits only when there is no gap:
// 0x07E0 has 6 bits and 32 - 21 - 5 = 6, while 0x05 has 2 bits over a span of 3.
bool OneRun(uint32_t mask) { return mask != 0 && std::popcount(mask) == 32 - std::countl_zero(mask) - LowBit(mask); }

// Where each channel's byte sits in a frame pixel of `order`.
int RedAt(ChannelOrder order) { return order == ChannelOrder::kRgba ? 0 : 16; }
int BlueAt(ChannelOrder order) { return order == ChannelOrder::kRgba ? 16 : 0; }
constexpr int kGreenAt = 8;

// A channel's 8 bits taken to `width` bits: the byte repeated to 16 bits,
// then its top `width` bits (the top bits of the byte when narrower, the
// byte and then its top bits again when wider).
constexpr uint32_t Widen(uint32_t byte, int width) { return (byte * 257u) >> (16 - width); }

}  // namespace

bool PixelFormat::Valid() const {
  if (bytesPerPixel != 2 && bytesPerPixel != 4) return false;
  const uint64_t room = bytesPerPixel == 2 ? 0xFFFFu : 0xFFFFFFFFu;
  for (uint32_t mask : {redMask, greenMask, blueMask}) {
    // Widen shifts right by 16 minus the width, so a channel wider than 16 bits would make that
    // count negative.
    if (!OneRun(mask) || Width(mask) > 16 || (mask & ~room) != 0) return false;
  }
  return (redMask & greenMask) == 0 && (redMask & blueMask) == 0 && (greenMask & blueMask) == 0 &&
         (setBits & ~room) == 0;
}

std::optional<ChannelOrder> PixelFormat::SameAs() const {
  if (bytesPerPixel != 4 || !Valid()) return std::nullopt;
  // Each channel a whole byte; where that byte lies in memory.
  const auto byteAt = [&](uint32_t mask) {
    const int shift = LowBit(mask);
    // -1 equals none of the positions compared below, so a channel that is not one whole aligned
    // byte rules out both orders.
    if (Width(mask) != 8 || shift % 8 != 0) return -1;
    // The mask 0x00FF0000 has shift 16: byte 2 in memory when the least significant byte comes
    // first, byte 1 otherwise.
    return mostSignificantFirst ? 3 - shift / 8 : shift / 8;
  };
  const int red = byteAt(redMask), green = byteAt(greenMask), blue = byteAt(blueMask);
  // The frame's alpha byte (255) lands on the fourth byte: only set bits
  // may lie there, or nothing at all.
  const auto alphaFits = [&](int alphaByte) {
    const int shift = mostSignificantFirst ? (3 - alphaByte) * 8 : alphaByte * 8;
    const uint32_t bits = setBits & (0xFFu << shift);
    return setBits == bits && (bits == 0 || bits == 0xFFu << shift);
  };
  // Both frame orders keep green in byte 1 and alpha in byte 3, so only red and blue are left to
  // tell them apart.
  if (green != 1 || !alphaFits(3)) return std::nullopt;
  if (red == 0 && blue == 2) return ChannelOrder::kRgba;
  if (red == 2 && blue == 0) return ChannelOrder::kBgra;
  return std::nullopt;
}

// In Rgb565, 0xFFFF8000 gives red 31, green 32 and blue 0, which is 0xF800 | 0x0400 = 0xFC00.
uint32_t PixelFormat::Encode(uint32_t argb) const {
  const auto channel = [&](uint32_t byte, uint32_t mask) {
    // An empty mask has 32 trailing zeros, and shifting a 32-bit value by 32 is undefined, so it
    // is answered before any shift.
    return mask == 0 ? 0u : Widen(byte & 0xFFu, Width(mask)) << LowBit(mask);
  };
  return channel(argb >> 16, redMask) | channel(argb >> 8, greenMask) | channel(argb, blueMask) | setBits;
}

uint32_t PixelFormat::Decode(uint32_t value) const {
  const auto channel = [&](uint32_t mask) -> uint32_t {
    if (mask == 0) return 0;
    // The bits repeated until there are 8 or more, then the top 8.
    const int width = Width(mask);
    const uint32_t bits = (value & mask) >> LowBit(mask);
    uint32_t widened = bits;
    int have = width;
    // Five bits 10110 (22) become ten, 1011010110 (726), and dropping the lowest two gives 181. A
    // channel of 8 bits or more skips the loop and just loses its low bits.
    for (; have < 8; have += width) widened = (widened << width) | bits;
    return widened >> (have - 8);
  };
  return 0xFF000000u | channel(redMask) << 16 | channel(greenMask) << 8 | channel(blueMask);
}

void PixelFormat::Store(uint32_t value, void* at) const {
  uint8_t bytes[4];
  for (int i = 0; i < bytesPerPixel; ++i) {
    const int shift = mostSignificantFirst ? 8 * (bytesPerPixel - 1 - i) : 8 * i;
    bytes[i] = static_cast<uint8_t>(value >> shift);
  }
  // Copying bytes puts no alignment demand on `at`, and the shifts above make the result
  // independent of the host's byte order.
  std::memcpy(at, bytes, static_cast<std::size_t>(bytesPerPixel));
}

uint32_t PixelFormat::Load(const void* at) const {
  uint8_t bytes[4];
  std::memcpy(bytes, at, static_cast<std::size_t>(bytesPerPixel));
  uint32_t value = 0;
  for (int i = 0; i < bytesPerPixel; ++i) {
    const int shift = mostSignificantFirst ? 8 * (bytesPerPixel - 1 - i) : 8 * i;
    value |= uint32_t{bytes[i]} << shift;
  }
  return value;
}

PixelConverter::PixelConverter(ChannelOrder from, const PixelFormat& to) : format_(to), from_(from) {
  const std::optional<ChannelOrder> same = to.SameAs();
  // An empty `same` compares unequal to either order and so ends as kGeneral; with only two
  // orders, a present but different one must be the red and blue swap.
  kind_ = same == from ? Kind::kCopy : same.has_value() ? Kind::kSwap : Kind::kGeneral;
  channels_[0] = {RedAt(from), Width(to.redMask), LowBit(to.redMask)};
  channels_[1] = {kGreenAt, Width(to.greenMask), LowBit(to.greenMask)};
  channels_[2] = {BlueAt(from), Width(to.blueMask), LowBit(to.blueMask)};
}

void PixelConverter::Convert(const uint32_t* from, uint8_t* to, int count) const {
  if (count <= 0) return;
  switch (kind_) {
    case Kind::kCopy:
      std::memcpy(to, from, static_cast<std::size_t>(count) * 4);
      return;
    case Kind::kSwap: {
      // Red and blue change places; green and the fourth byte stay.
      const simde__m128i low = simde_mm_set1_epi32(0xFF), kept = simde_mm_set1_epi32(static_cast<int>(0xFF00FF00u));
      int i = 0;
      for (; i + 4 <= count; i += 4) {
        const simde__m128i p = simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(from + i));
        const simde__m128i swapped = simde_mm_or_si128(
            simde_mm_and_si128(p, kept),
            simde_mm_or_si128(simde_mm_slli_epi32(simde_mm_and_si128(p, low), 16),
                              simde_mm_and_si128(simde_mm_srli_epi32(p, 16), low)));
        simde_mm_storeu_si128(reinterpret_cast<simde__m128i*>(to + 4 * i), swapped);
      }
      // Finishes the last one to three pixels singly, because a full SIMD load and store would run
      // past the end of the row.
      for (; i < count; ++i) {
        const uint32_t swapped = SwapRedBlue(from[i]);
        std::memcpy(to + 4 * i, &swapped, 4);
      }
      return;
    }
    case Kind::kGeneral:
      ConvertGeneral(from, to, count);
      return;
  }
}

void PixelConverter::ConvertGeneral(const uint32_t* from, uint8_t* to, int count) const {
  // Per channel, in 32-bit lanes: its byte, repeated to 16 bits, its top
  // `width` bits, moved to its place; shifts by counts known only now.
  const simde__m128i byte = simde_mm_set1_epi32(0xFF);
  const simde__m128i setBits = simde_mm_set1_epi32(static_cast<int>(format_.setBits));
  simde__m128i in[3], top[3], out[3];
  for (int c = 0; c < 3; ++c) {
    // These shift instructions take one count for all lanes from the low half of a register, so
    // each channel's three counts are loaded once, ahead of the pixel loops.
    in[c] = simde_mm_cvtsi32_si128(channels_[c].in);
    top[c] = simde_mm_cvtsi32_si128(16 - channels_[c].width);
    out[c] = simde_mm_cvtsi32_si128(channels_[c].out);
  }
  // Does Encode's work on four pixels, but picks each channel from where the frame's order holds
  // it, so no ToArgb step is needed.
  const auto four = [&](const uint32_t* pixels) {
    const simde__m128i p = simde_mm_loadu_si128(reinterpret_cast<const simde__m128i*>(pixels));
    simde__m128i value = setBits;
    for (int c = 0; c < 3; ++c) {
      const simde__m128i b = simde_mm_and_si128(simde_mm_srl_epi32(p, in[c]), byte);
      // The byte shifted left by 8 and joined with itself equals byte * 257, the product Widen
      // uses.
      const simde__m128i repeated = simde_mm_or_si128(simde_mm_slli_epi32(b, 8), b);
      value = simde_mm_or_si128(value, simde_mm_sll_epi32(simde_mm_srl_epi32(repeated, top[c]), out[c]));
    }
    return value;
  };
  const bool swapBytes = format_.mostSignificantFirst;
  int i = 0;
  if (format_.bytesPerPixel == 4) {
    const simde__m128i middle = simde_mm_set1_epi32(0x00FF0000), second = simde_mm_set1_epi32(0x0000FF00);
    for (; i + 4 <= count; i += 4) {
      simde__m128i value = four(from + i);
      if (swapBytes) {
        // Reverses the four bytes of each lane: 0x11223344 becomes 0x44332211, the outer bytes
        // moving by 24 bits and the inner ones by 8.
        value = simde_mm_or_si128(
            simde_mm_or_si128(simde_mm_slli_epi32(value, 24), simde_mm_srli_epi32(value, 24)),
            simde_mm_or_si128(simde_mm_and_si128(simde_mm_slli_epi32(value, 8), middle),
                              simde_mm_and_si128(simde_mm_srli_epi32(value, 8), second)));
      }
      simde_mm_storeu_si128(reinterpret_cast<simde__m128i*>(to + 4 * i), value);
    }
  } else {
    for (; i + 8 <= count; i += 8) {
      // The low 16 bits of each lane, sign-extended so that the signed pack
      // keeps them as they are.
      const auto low16 = [](simde__m128i v) { return simde_mm_srai_epi32(simde_mm_slli_epi32(v, 16), 16); };
      // The signed pack clamps to 32767, so 0xF800 taken as 63488 would come out as 0x7FFF;
      // sign-extended to -2048 it keeps its bits.
      simde__m128i values = simde_mm_packs_epi32(low16(four(from + i)), low16(four(from + i + 4)));
      if (swapBytes) values = simde_mm_or_si128(simde_mm_slli_epi16(values, 8), simde_mm_srli_epi16(values, 8));
      simde_mm_storeu_si128(reinterpret_cast<simde__m128i*>(to + 2 * i), values);
    }
  }
  // Takes up to three leftover pixels of 4 bytes or seven of 2 bytes; Store applies the byte order
  // here, so swapBytes plays no part.
  for (; i < count; ++i) {
    format_.Store(format_.Encode(ToArgb(from[i], from_)), to + static_cast<std::size_t>(i) * format_.bytesPerPixel);
  }
}

void FillScreen(const ScreenView& screen, const Rect& area, uint32_t argb) {
  // Clipping to the screen first keeps every address computed below inside its rows.
  const Rect part = area.Intersection(screen.Bounds());
  if (part.Empty()) return;
  const int size = screen.format.bytesPerPixel;
  uint8_t pixel[4];
  // The colour is encoded and laid out in bytes once; the loops then only copy those 2 or 4 bytes.
  screen.format.Store(screen.format.Encode(argb), pixel);
  for (int y = part.top; y < part.bottom; ++y) {
    uint8_t* at = screen.At(part.left, y);
    for (int x = part.left; x < part.right; ++x, at += size) std::memcpy(at, pixel, static_cast<std::size_t>(size));
  }
}

}  // namespace platform
