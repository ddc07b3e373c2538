#pragma once
// Shared pieces of the asset generator: the output collection, city palettes and the character
// puppet that draws every person of the game from a look and a pose.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gen/atlas.h"
#include "gen/draw.h"
#include "gen/rng.h"
#include "gen/synth.h"

namespace tarvok::assets {

using namespace tarvok::gen;

// Everything one generator step made: atlases, and sounds named "<group>/<name>".
struct Output {
  std::vector<Atlas> atlases;
  std::vector<std::pair<std::string, Sound>> sounds;
  // Stand-alone images written as art/<name>.png (the window icon).
  std::vector<std::pair<std::string, Image>> images;
  // Animation notes for content authors (which frames emit dust, where events belong).
  std::vector<std::pair<std::string, std::string>> notes;
  // Text files by path below the output folder (the map editor's tilesets, maps/<name>.tsj).
  std::vector<std::pair<std::string, std::string>> files;
};

inline constexpr Rgba kInk = hex(0x16121c);  // the outline of characters and props

struct CityPalette {
  std::string name;       // "downtown", "harbour", "oldtown"
  std::vector<Rgba> sky;  // top to horizon
  Rgba far, farLit, mid, midLit, nearC, nearLit;
  Rgba ground, groundTop, groundDark, wall, wallDark, trim, accent, window, windowOff;
  Rgba outline;
  bool rain, water;
};
const CityPalette& cityPalette(int index);  // 0 downtown, 1 harbour, 2 old town
inline constexpr int kCities = 3;

struct Look {
  Rgba skin = hex(0xe0a070), hair = hex(0x2a1c18), top = hex(0xc8302c), pants = hex(0x2c4a8c), shoes = hex(0xeeeeee),
       accent = hex(0xd82828);
  Rgba outline = kInk;
  float scale = 1.f;   // 1 = the hero, 0.75 units tall
  float bulk = 1.f;    // torso and limb thickness
  int hair_style = 0;  // 0 short spiky, 1 bald, 2 long, 3 cap, 4 bun, 5 hood
  bool headband = false, beard = false, bigBeard = false, sleeveless = false, skirt = false;
  Rgba sleeve{};  // colour of the arms when not the top colour (a = 0: the top colour)
};

// Angles in degrees from straight down, positive toward the front (+x); lean tilts the torso forward.
struct Pose {
  float thighB = 0, shinB = 0, thighF = 0, shinF = 0;
  float armB = 8, foreB = 20, armF = -8, foreF = 15;
  float lean = 0, headTilt = 0;
  float spin = 0;            // whole-body turn about the hip, positive leans back
  float hipX = 0, hipY = 0;  // hipY only used when not grounded
  bool grounded = true;      // lowest point placed on the bottom row
  float lift = 0;            // pixels above the ground after grounding
  float squash = 1.f;        // vertical scale about the ground
  int face = 0;              // 0 normal, 1 hurt, 2 out (eyes shut), 3 shouting
  bool gunF = false;         // the front hand holds a pistol
  bool fistF = true;
};

// Where the hands ended up in the frame, in pixels, for props held in them.
struct Hands {
  Vec2 front, back;
};

// The hero's look and his guard stance (tools/assets/hero.cpp), shared by every picture of him:
// his animations, the portraits, the world map's figure and the icon.
Look heroLook();
Pose heroStand();

// Draws the figure into a w x h frame whose pivot is the bottom centre.
Image drawFigure(const Look& look, const Pose& pose, int w, int h, Hands* hands = nullptr);

// Frames helper.
using Frames = std::vector<Image>;
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }
Pose lerpPose(const Pose& a, const Pose& b, float t);

// Finishing pass for props and effects: rim light then the dark outline.
inline void finish(Image& img, Rgba ink = kInk) {
  rimLight(img);
  outline(img, ink);
}

// Generator steps, one per family of assets.
void makeHero(Output& out);
void makeEnemies(Output& out);
void makeBosses(Output& out);
void makeProps(Output& out);
void makeEffects(Output& out);
void makeCities(Output& out);
void makeHud(Output& out);
void makeUi(Output& out);
void makeFrontEnd(Output& out);
void makeSounds(Output& out);
void makeMusic(Output& out);

}  // namespace tarvok::assets
