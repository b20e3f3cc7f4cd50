/*
 * Runs a particle animation one frame at a time on state shared through Swirl. A frame clears,
 * waits for the timer, may add a particle, steps the particles and then draws. Particles are never
 * drawn themselves: stepping them appends marks to a second list, and drawing walks that list, so
 * the particle pass comes first for new marks to show in the same frame. The ramp colour goes to
 * new particles and, darkened, to the background.
 */
#include "swirl/swirl.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/portable_math.h"

namespace swirl {

using platform::TimeReached;

namespace {
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr float kAxisX = 400.0f;
}  // namespace

uint8_t BitOf(uint8_t value, uint8_t n) {
  const auto power = static_cast<int>(std::pow(2.0, n));
  return static_cast<uint8_t>((value & power) / power);
}

Swirl::Swirl(platform::Graphics& graphics_, platform::Clock& clock_,
             platform::Keyboard& keyboard_, platform::Random& random_)
    : graphics(graphics_),
      clock(clock_),
      keyboard(keyboard_),
      random(random_),
      frameTimer(clock_, 60.0) {
  InitBallData();
  ball.SetHandle(ball.Width() * 0.5f, ball.Height() * 0.5f);
  platform::Pixmap& pixels = ball.Lock(0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      pixels.WritePixel(x, y, ballColours[BitOf(ballRows[y], static_cast<uint8_t>(x))]);
    }
  }
  ball.Unlock(0);

  for (int i = 0; i < 360; ++i) {
    sinTable[i] = static_cast<float>(platform::SineOfDegrees(i));
    cosTable[i] = static_cast<float>(platform::CosineOfDegrees(i));
  }
  random.Seed(clock.Millisecs());
  lastMove = clock.Millisecs();
  emitX = 200;
  emitY = 300;
  life = random.Int(500, 2000);
  lastShuffle = clock.Millisecs();
}

void Swirl::InitBallData() {
  const uint8_t rows[8] = {0x3C, 0x7E, 0x7E, 0xFF, 0xFF, 0x7E, 0x7E, 0x3C};
  std::copy(std::begin(rows), std::end(rows), ballRows);
  ballColours[0] = 0xFF000000u;
  ballColours[1] = 0xFFFFFFFFu;
}

float Swirl::SinAt(int32_t angle) const {
  // Adding 360 until the angle is not negative, done in one step.
  if (angle < 0) angle = angle % 360 + 360;
  // The remainder is still needed after the step above: -30 becomes 330, but -360 becomes 360, one
  // past the table's end.
  return sinTable[angle % 360];
}

float Swirl::CosAt(int32_t angle) const {
  if (angle < 0) angle = angle % 360 + 360;
  return cosTable[angle % 360];
}

bool Swirl::Frame() {
  ClearToTint();
  frameTimer.Wait();
  MoveEmitterAndSpawn();
  ShuffleMotion();
  tp::DA(*this);
  TT::DA(*this);
  graphics.Flip(0);
  AdvanceTilt();
  return keyboard.KeyHit(platform::kKeyEscape) == 0;
}

void Swirl::ClearToTint() {
  graphics.SetClsColor(curR / 3, curG / 3, curB / 3);
  graphics.Cls();
}

// Time stamps are compared by their wrapped difference: the clock may pass
// 2^31 or 2^32 during a run, where stamp + delay would overflow.
void Swirl::MoveEmitterAndSpawn() {
  if (!TimeReached(clock.Millisecs(), lastMove, 100)) return;
  // Counted from now, not from the due time, so a late frame is not made up for. With frames 16 ms
  // apart the step comes at 112 ms, the first multiple past 100.
  lastMove = clock.Millisecs();
  emitX = std::clamp(emitX + random.Int(-20, 20), 200, 300);
  emitY = std::clamp(emitY + random.Int(-10, 10), 250, 350);
  // One particle at most, however late the frame.
  tp::Create(*this, static_cast<float>(emitX), static_cast<float>(emitY));
}

void Swirl::ShuffleMotion() {
  if (!TimeReached(clock.Millisecs(), lastShuffle, 2500)) return;
  tiltSpeed = random.Single(-3.0f, 3.0f);
  angStep = random.Single(0.5f, 3.0f);
  lastShuffle = clock.Millisecs();
}

void Swirl::AdvanceTilt() {
  // fmod keeps the dividend's sign: the tilt may run negative.
  tilt = static_cast<int32_t>(std::fmod(static_cast<float>(tilt) + tiltSpeed, 360.0));
}

void tp::Create(Swirl& s, float x, float y) {
  // A rising ramp fills red, then green, then blue. A channel may overshoot and still counts as
  // full: red 250 with step 10 becomes 260, and green starts in the same call. Once blue is full,
  // Newacs runs before the particle is added, so that particle has the new colours.
  if (s.colourStep > 0) {
    if (s.curR < 255) s.curR += s.colourStep;
    if (s.curR >= 255 && s.curG <= 255) s.curG += s.colourStep;
    if (s.curG >= 255 && s.curB <= 255) s.curB += s.colourStep;
    if (s.curB >= 255) Newacs(s);
  } else if (s.colourStep < 0) {
    // At start-up all channels are 0 and the step is -5, so the first call falls through to Newacs
    // at once.
    if (s.curR > 0) s.curR += s.colourStep;
    if (s.curR <= 0 && s.curG >= 0) s.curG += s.colourStep;
    if (s.curG <= 0 && s.curB >= 0) s.curB += s.colourStep;
    if (s.curB <= 0) Newacs(s);
  }

  s.tpList.AddLast(tp{.x = x,
                       .y = y,
                       .ang = 0,
                       .dist = static_cast<int32_t>(kAxisX - x),
                       .r = s.curR,
                       .g = s.curG,
                       .b = s.curB,
                       .ttl = s.life,
                       .al = 1.0f});
}

void tp::Newacs(Swirl& s) {
  // A step of 0 would take neither branch in Create and freeze the colour, so small steps are
  // drawn again.
  do {
    s.colourStep = s.random.Int(-10, 10);
  } while (s.colourStep >= -2 && s.colourStep <= 2);
  s.curR = s.random.Int(1, 255);
  s.curG = s.random.Int(1, 255);
  s.curB = s.random.Int(1, 255);
}

void tp::DA(Swirl& s) {
  const tp* last = nullptr;
  auto walk = s.tpList.ObjectEnumerator();
  while (walk.HasNext()) {
    tp* p = walk.NextObject();
    // The list head, the oldest particle, leaves no mark.
    if (last != nullptr) {
      const float dist = static_cast<float>(p->dist);
      const auto mx = static_cast<int32_t>(kAxisX - s.CosAt(p->ang) * dist);
      // The sine of the tilt flattens the orbit: at tilt 0 the marks lie on a level line, at 90 on
      // a full circle.
      const auto my = static_cast<int32_t>(p->y + s.SinAt(s.tilt) * s.SinAt(p->ang) * dist);
      TT::Create(s, std::clamp(mx, 0, kScreenWidth), std::clamp(my, 0, kScreenHeight), p->r,
                 p->g, p->b);
    }
    // The angle is whole degrees: an angStep below 1.0 never moves it.
    p->ang = static_cast<int32_t>(static_cast<float>(p->ang) + s.angStep);
    p->ttl -= 1;
    last = p;
    // Past its ttl a particle goes on orbiting and leaving full-size marks for about a hundred
    // frames while al counts down; only then is it removed.
    if (p->ttl < 1) {
      p->al -= 0.01f;
      if (!(p->al >= 0.0f)) s.tpList.Remove(p);
    }
  }
}

void TT::Create(Swirl& s, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
  s.ttList.AddLast(TT{.x = x, .y = y, .al = 1.0f, .r = r, .g = g, .b = b});
}

void TT::DA(Swirl& s) {
  platform::Graphics& graphics = s.graphics;
  graphics.SetBlend(4);
  auto walk = s.ttList.ObjectEnumerator();
  while (walk.HasNext()) {
    TT* m = walk.NextObject();
    graphics.SetColor(m->r, m->g, m->b);
    graphics.SetScale(m->al, m->al);
    // A mark is drawn before it ages, so its first draw is at full size.
    graphics.DrawImage(s.ball, static_cast<float>(m->x), static_cast<float>(m->y), 0);
    // 1.0 less twenty steps of 0.05 is not above 0 in single precision: 20 draws.
    m->al -= 0.05f;
    if (!(m->al > 0.0f)) s.ttList.Remove(m);
  }
  graphics.SetScale(1.0f, 1.0f);
  graphics.SetBlend(1);
  graphics.SetColor(255, 255, 255);
}

}  // namespace swirl
