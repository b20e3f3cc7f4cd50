// The worm painter: six worms wander the 1024 x 768 screen in random curving
// paths, each painting a faint additive disc every frame in a colour that
// cycles red, green, blue. Nothing is ever cleared, so the discs build up
// into glowing tracks.
//
// Worms holds the program-wide state; the program sees the machine only
// through the platform's Graphics, Clock, Keyboard and Random.
#pragma once

#include <cstdint>

#include "core/clock.h"
#include "core/graphics.h"
#include "core/keyboard.h"
#include "core/random.h"
#include "core/tlist.h"

namespace worms {

struct typ_posWorm {
  float x = 0;      // 0..1024
  float y = 0;      // 0..768
  int32_t dir = 0;  // heading in degrees: 0 moves down the screen, 90 right
  int32_t drs = 0;  // turn rate in degrees per frame, -6..6
  int32_t col = 0;  // position in the colour cycle, 0..764
};

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

struct Worms {
  // The start-up, on graphics already opened: the seed (from the clock), the
  // six worms, and alpha 0.1 with additive blending for the whole run.
  Worms(platform::Graphics& graphics, platform::Clock& clock, platform::Keyboard& keyboard,
        platform::Random& random);

  // One pass of the frame loop; false, without drawing, once Escape is down.
  bool Frame();

  // Moves one worm one step and sets paintR, paintG, paintB to its colour.
  void Update(typ_posWorm& w);
  // paintR, paintG, paintB for a position in the colour cycle.
  void PaintColour(int32_t col);

  platform::Graphics& graphics;
  platform::Clock& clock;
  platform::Keyboard& keyboard;
  platform::Random& random;

  platform::TList<typ_posWorm> wormList;
  int32_t paintR = 0, paintG = 0, paintB = 0;
  platform::Millis frameStart = 0;
};

}  // namespace worms
