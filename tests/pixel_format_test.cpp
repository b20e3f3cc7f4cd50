// Screen pixel formats: what a colour becomes in each, which of them take
// the compositor's pixels as they are, and the vector conversion against
// one pixel at a time.
#include "core/pixel_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

constexpr PixelFormat kBgr888{4, 0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0, false};      // red in the low byte
constexpr PixelFormat kXrgb8888Msb{4, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0, true};  // a big-endian server
constexpr PixelFormat kBgrx8888Msb{4, 0x0000FF00u, 0x00FF0000u, 0xFF000000u, 0, true};
constexpr PixelFormat kRgb565Msb{2, 0xF800u, 0x07E0u, 0x001Fu, 0, true};
constexpr PixelFormat kRgb555{2, 0x7C00u, 0x03E0u, 0x001Fu, 0, false};

struct EncodeCase {
  const char* what;
  PixelFormat format;
  uint32_t argb;
  uint32_t value;
};

// Narrower channels keep the top bits; wider ones repeat them, so that 255
// is all ones and 0 stays 0.
TEST(PixelFormat, EncodesEachChannelAtItsMask) {
  const EncodeCase cases[] = {
      {"XRGB8888", PixelFormat::Xrgb8888(), 0xFF123456u, 0x00123456u},
      {"RGBA8888: alpha set", PixelFormat::Rgba8888(), 0x00123456u, 0xFF563412u},
      {"565 white", PixelFormat::Rgb565(), 0xFFFFFFFFu, 0xFFFFu},
      {"565 truncates", PixelFormat::Rgb565(), 0xFF87C30Fu, (0x87u >> 3) << 11 | (0xC3u >> 2) << 5 | (0x0Fu >> 3)},
      {"555", kRgb555, 0xFF808080u, 0x4210u},
      {"2101010 white", PixelFormat::Xrgb2101010(), 0xFFFFFFFFu, 0x3FFFFFFFu},
      {"2101010 repeats the top bits", PixelFormat::Xrgb2101010(), 0xFF80C001u,
       (0x80u << 2 | 0x80u >> 6) << 20 | (0xC0u << 2 | 0xC0u >> 6) << 10 | (0x01u << 2)},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(c.format.Encode(c.argb), c.value) << c.what;
  }
}

TEST(PixelFormat, DecodesBackToTheColourWhereNoBitsAreLost) {
  for (const PixelFormat& format : {PixelFormat::Xrgb8888(), PixelFormat::Rgba8888(), PixelFormat::Xrgb2101010(),
                                    kBgr888, kXrgb8888Msb}) {
    for (uint32_t argb : {0xFF000000u, 0xFFFFFFFFu, 0xFF123456u, 0xFF01FE80u}) {
      EXPECT_EQ(format.Decode(format.Encode(argb)), argb) << std::hex << format.redMask << " " << argb;
    }
  }
  // Five bits widened by repeating them: 0x1F is 255, 0x10 is 0x84.
  EXPECT_EQ(PixelFormat::Rgb565().Decode(0xF800u), 0xFFFF0000u);
  EXPECT_EQ(PixelFormat::Rgb565().Decode(0x8000u), 0xFF840000u);
}

struct SameCase {
  const char* what;
  PixelFormat format;
  std::optional<ChannelOrder> same;
};

TEST(PixelFormat, KnowsWhichFramesItTakesAsTheyAre) {
  const SameCase cases[] = {
      {"XRGB8888: bytes B, G, R", PixelFormat::Xrgb8888(), ChannelOrder::kBgra},
      {"a canvas: bytes R, G, B, A", PixelFormat::Rgba8888(), ChannelOrder::kRgba},
      {"red in the low byte", kBgr888, ChannelOrder::kRgba},
      {"XRGB, most significant byte first: bytes X, R, G, B", kXrgb8888Msb, std::nullopt},
      {"BGRX, most significant byte first: bytes B, G, R, X", kBgrx8888Msb, ChannelOrder::kBgra},
      {"16 bits", PixelFormat::Rgb565(), std::nullopt},
      {"10 bits a channel", PixelFormat::Xrgb2101010(), std::nullopt},
      {"the alpha byte must be all set or free", PixelFormat{4, 0xFFu, 0xFF00u, 0xFF0000u, 0x01000000u, false},
       std::nullopt},
  };
  for (const SameCase& c : cases) EXPECT_EQ(c.format.SameAs(), c.same) << c.what;
}

TEST(PixelFormat, RefusesWhatTheConvertersCannotWrite) {
  EXPECT_TRUE(PixelFormat::Rgb565().Valid());
  EXPECT_FALSE((PixelFormat{3, 0xFF0000u, 0xFF00u, 0xFFu, 0, false}.Valid())) << "24 bits a pixel";
  EXPECT_FALSE((PixelFormat{2, 0xF800u, 0x07E0u, 0x10001Fu, 0, false}.Valid())) << "a mask past 16 bits";
  EXPECT_FALSE((PixelFormat{4, 0xFF00FFu, 0xFF00u, 0xFFu, 0, false}.Valid())) << "a mask in two runs";
  EXPECT_FALSE((PixelFormat{4, 0xFF0000u, 0xFFFF00u, 0xFFu, 0, false}.Valid())) << "overlapping masks";
}

// The vector conversion, for rows of every length up to 19 (every
// remainder of four and of eight), against each pixel encoded alone: the
// bits the format uses (the fourth byte of XRGB8888 is nobody's).
TEST(PixelConverter, EveryRowEqualsItsPixelsEncodedOneByOne) {
  const PixelFormat formats[] = {PixelFormat::Xrgb8888(), PixelFormat::Rgba8888(), PixelFormat::Rgb565(),
                                 PixelFormat::Xrgb2101010(), kBgr888, kXrgb8888Msb, kBgrx8888Msb, kRgb565Msb,
                                 kRgb555};
  std::vector<uint32_t> argb(19);
  uint32_t seed = 7;
  for (uint32_t& pixel : argb) {
    seed = seed * 1664525u + 1013904223u;
    pixel = 0xFF000000u | (seed >> 8);
  }
  for (const ChannelOrder order : {ChannelOrder::kRgba, ChannelOrder::kBgra}) {
    std::vector<uint32_t> frame(argb.size());
    for (std::size_t i = 0; i < argb.size(); ++i) frame[i] = InOrder(argb[i], order);
    for (const PixelFormat& format : formats) {
      const PixelConverter converter(order, format);
      const uint32_t used = format.redMask | format.greenMask | format.blueMask | format.setBits;
      for (int count = 0; count <= 19; ++count) {
        SCOPED_TRACE(testing::Message() << std::hex << "red " << format.redMask << (format.mostSignificantFirst ? " MSB" : "")
                                        << std::dec << ", " << count << " pixels");
        std::vector<uint8_t> row(static_cast<std::size_t>(count + 1) * 4, 0xAB);
        converter.Convert(frame.data(), row.data(), count);
        for (int i = 0; i < count; ++i) {
          ASSERT_EQ(format.Load(row.data() + i * format.bytesPerPixel) & used,
                    format.Encode(argb[static_cast<std::size_t>(i)]))
              << "pixel " << i;
        }
        const std::size_t end = static_cast<std::size_t>(count) * format.bytesPerPixel;
        ASSERT_EQ(row[end], 0xAB) << "nothing written past the row";
      }
    }
  }
}

// Stored as the format says: least significant byte first, or most.
TEST(PixelFormat, StoresTheValueInItsByteOrder) {
  uint8_t bytes[4] = {};
  PixelFormat::Rgb565().Store(0x1234u, bytes);
  EXPECT_EQ(bytes[0], 0x34);
  EXPECT_EQ(bytes[1], 0x12);
  kRgb565Msb.Store(0x1234u, bytes);
  EXPECT_EQ(bytes[0], 0x12);
  EXPECT_EQ(bytes[1], 0x34);
  kXrgb8888Msb.Store(0x00112233u, bytes);
  EXPECT_EQ((std::vector<uint8_t>(bytes, bytes + 4)), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0x33}));
}

}  // namespace
}  // namespace platform
