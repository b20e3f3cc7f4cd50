// The swirl demo: particles spawned at a wandering emitter orbit a vertical
// axis through the screen centre on a ring whose tilt rotates; every frame
// each particle leaves a glowing trail mark that shrinks and fades.
//
// Swirl holds the program-wide state; the two record types, the particle
// `tp` and the trail mark `TT`, keep their functions next to it. Nothing
// here touches SDL or OpenGL: the program sees the machine through the
// platform's Graphics, Clock, Keyboard and Random, which tests replace.
#pragma once

#include <cstdint>

#include "core/clock.h"
#include "core/graphics.h"
#include "core/image.h"
#include "core/keyboard.h"
#include "core/random.h"
#include "core/timer.h"
#include "core/tlist.h"

namespace swirl {

struct Swirl;

// A particle: born at the emitter, it orbits until it has faded out.
struct tp {
  float x = 0;      // birth x; only its distance from the axis is used
  float y = 0;      // birth y: the vertical centre of the orbit
  int32_t ang = 0;  // orbit angle in degrees, grows without bound
  int32_t dist = 0; // orbit radius
  int32_t r = 0, g = 0, b = 0;
  int32_t ttl = 0;  // frames left before fading; goes on below 0
  float al = 0;     // fade counter

  // Advances the colour ramp one step and appends a particle at (x, y).
  static void Create(Swirl& s, float x, float y);
  // Starts a new colour scheme: a random step of magnitude 3..10 and a
  // random start colour.
  static void Newacs(Swirl& s);
  // Moves every particle one step and lets each spawn its trail mark.
  static void DA(Swirl& s);
};

// A trail mark: the ball image in a particle's colour, drawn 20 times at
// shrinking sizes.
struct TT {
  int32_t x = 0, y = 0;
  float al = 0;  // size factor
  int32_t r = 0, g = 0, b = 0;

  static void Create(Swirl& s, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b);
  // Draws every mark additively, ages it, and restores the drawing state.
  static void DA(Swirl& s);
};

// Bit n of value (bit 0 the least significant), as 0 or 1.
uint8_t BitOf(uint8_t value, uint8_t n);

struct Swirl {
  // The start-up, on graphics already opened at 800 x 600: the ball image,
  // the frame timer, the angle tables, the seed (from the clock) and `life`.
  Swirl(platform::Graphics& graphics, platform::Clock& clock, platform::Keyboard& keyboard,
        platform::Random& random);

  // One pass of the frame loop. Returns false once Escape has gone down
  // since the previous frame: the frame is still drawn and shown first.
  bool Frame();

  // The steps of a frame, in the order Frame takes them.
  void ClearToTint();          // the background: a third of the ramp colour
  void MoveEmitterAndSpawn();  // every 100 ms
  void ShuffleMotion();        // new tiltSpeed and angStep every 2500 ms
  void AdvanceTilt();

  void InitBallData();
  float SinAt(int32_t angle) const;
  float CosAt(int32_t angle) const;

  platform::Graphics& graphics;
  platform::Clock& clock;
  platform::Keyboard& keyboard;
  platform::Random& random;

  platform::TList<tp> tpList;
  platform::TList<TT> ttList;
  uint8_t ballRows[8] = {};
  uint32_t ballColours[2] = {};
  platform::Image ball{8, 8, 1, platform::kDefaultImageFlags};
  float sinTable[360] = {};
  float cosTable[360] = {};
  int32_t tilt = 0;
  float tiltSpeed = 1.0f;
  float angStep = 1.0f;
  int32_t life = 0;
  int32_t curR = 0, curG = 0, curB = 0, colourStep = -5;
  platform::TTimer frameTimer;

  // The frame loop's own variables, kept here so frames can be stepped.
  int32_t emitX = 200;
  int32_t emitY = 300;
  platform::Millis lastMove = 0;
  platform::Millis lastShuffle = 0;
};

}  // namespace swirl
