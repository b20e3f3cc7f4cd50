#include "worms/worms.h"

#include <memory>

#include "core/portable_math.h"

namespace worms {

namespace {
constexpr int kWormCount = 6;
constexpr int kColourCycle = 765;  // 255 steps each: red to green to blue and back
constexpr int32_t kFrameBudgetMs = 10;
constexpr float kDiscSize = 50.0f;
}  // namespace

Worms::Worms(platform::Graphics& graphics_, platform::Clock& clock_,
             platform::Keyboard& keyboard_, platform::Random& random_)
    : graphics(graphics_), clock(clock_), keyboard(keyboard_), random(random_) {
  random.Seed(clock.Millisecs());
  for (int i = 0; i < kWormCount; ++i) {
    typ_posWorm* w = wormList.AddLast(std::make_unique<typ_posWorm>());
    w->x = static_cast<float>(random.Int(0, kScreenWidth));
    w->y = static_cast<float>(random.Int(0, kScreenHeight));
    w->dir = random.Int(0, 360);
    w->drs = random.Int(-6, 6);
    w->col = random.Int(0, kColourCycle - 1);
  }
  graphics.SetAlpha(0.1f);
  graphics.SetBlend(4);
}

bool Worms::Frame() {
  if (keyboard.KeyDown(platform::kKeyEscape)) return false;
  frameStart = clock.Millisecs();
  auto walk = wormList.ObjectEnumerator();
  while (walk.HasNext()) {
    typ_posWorm* w = walk.NextObject();
    Update(*w);
    graphics.SetColor(paintR, paintG, paintB);
    graphics.DrawOval(w->x - kDiscSize / 2, w->y - kDiscSize / 2, kDiscSize, kDiscSize);
  }
  // Sleep out the rest of the frame's budget; the elapsed time is a wrapped
  // difference, so the clock passing 2^31 or 2^32 changes nothing.
  if (kFrameBudgetMs - platform::MillisSince(clock.Millisecs(), frameStart) > 0) {
    clock.Delay(kFrameBudgetMs - platform::MillisSince(clock.Millisecs(), frameStart));
  }
  graphics.Flip(-1);
  return true;
}

void Worms::PaintColour(int32_t col) {
  if (col < 255) {
    paintR = 255 - col;
    paintG = col;
    paintB = 0;
  } else if (col < 510) {
    paintR = 0;
    paintG = 510 - col;
    paintB = col - 255;
  } else {
    paintR = col - 510;
    paintG = 0;
    paintB = 765 - col;
  }
}

void Worms::Update(typ_posWorm& w) {
  w.col += 1;
  if (w.col == kColourCycle) w.col = 0;
  PaintColour(w.col);

  // The turn rate wraps rather than stopping at its limits: a worm turning
  // hard one way can flip to turning hard the other way.
  w.drs += random.Int(-1, 1);
  if (w.drs > 6) w.drs = -6;
  if (w.drs < -6) w.drs = 6;

  w.dir += w.drs;
  if (w.dir >= 360) w.dir -= 360;
  if (w.dir < 0) w.dir += 360;

  // Sums in double precision, stored in single.
  w.x = static_cast<float>(static_cast<double>(w.x) + platform::SineOfDegrees(w.dir));
  w.y = static_cast<float>(static_cast<double>(w.y) + platform::CosineOfDegrees(w.dir));

  // Off one edge, on at the other; exactly 0, 1024 or 768 stays.
  if (!(w.x >= 0.0f)) w.x = static_cast<float>(kScreenWidth);
  if (!(w.y >= 0.0f)) w.y = static_cast<float>(kScreenHeight);
  if (!(w.x <= static_cast<float>(kScreenWidth))) w.x = 0.0f;
  if (!(w.y <= static_cast<float>(kScreenHeight))) w.y = 0.0f;
}

}  // namespace worms
