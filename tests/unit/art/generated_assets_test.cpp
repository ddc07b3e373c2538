// What the build generated: every atlas and clip agrees with its image, the names the game's content
// uses exist, and the audio is clean (no clipping, loops that join, music at one loudness).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "gen/png.h"
#include "gen/synth.h"

using namespace tarvok::gen;
namespace fs = std::filesystem;

namespace {

// Reads the generated content back from disk and holds it against the rules the tests set for it.
// The manifest is parsed once for the suite and leads to the atlas descriptions and sound files.
// Each description is checked against its decoded image, and required names are looked up in the
// descriptions and the manifest. Sounds are turned back into samples by wavOf() and then measured
// by analyze(). The tests only read, so they share the manifest and can run in any order.
const fs::path kRoot = TARVOK_GENERATED_CONTENT;

// A file that cannot be opened gives an empty vector. The callers notice: decodePng() refuses
// empty input, and wavOf() adds no samples for fewer than 44 bytes.
std::vector<uint8_t> bytesOf(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// A missing or malformed file makes the parser throw, which fails the test that asked for it.
nlohmann::json jsonOf(const fs::path& p) {
  std::ifstream f(p);
  return nlohmann::json::parse(f);
}

// Expects the plain layout of a 44-byte header followed by 16-bit mono samples, and does not
// search for chunks. A shorter file comes back without samples, which the length check in the
// audio test catches.
Sound wavOf(const fs::path& p) {
  const auto b = bytesOf(p);
  Sound s;
  if (b.size() < 44) return s;
  // The rate is stored low byte first: 0x44, 0xAC, 0x00 gives 44100.
  s.rate = int(b[24] | b[25] << 8 | b[26] << 16);
  // Each pair of bytes passes through an unsigned and then a signed 16-bit value to recover the
  // sign: 0x00, 0xC0 is 0xC000, which is -16384 and becomes -0.5. An odd byte at the end is left
  // out.
  for (size_t i = 44; i + 1 < b.size(); i += 2)
    s.samples.push_back(float(int16_t(uint16_t(b[i] | b[i + 1] << 8))) / 32768.f);
  return s;
}

class Generated : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { manifest = jsonOf(kRoot / "manifest.json"); }
  static nlohmann::json manifest;
};
// A static member that is not inline needs this one definition outside the class.
nlohmann::json Generated::manifest;

}  // namespace

TEST_F(Generated, EveryAtlasAgreesWithItsImage) {
  // Without a minimum, an empty manifest would pass, since the loop below would have nothing to
  // check.
  ASSERT_GE(manifest["atlases"].size(), 10u);
  for (auto& [name, entry] : manifest["atlases"].items()) {
    SCOPED_TRACE(name);
    const auto desc = jsonOf(kRoot / entry["description"].get<std::string>());
    EXPECT_EQ(desc["pixelsPerUnit"], 64);
    // The description's path is relative to the content root, but the image it names is relative
    // to the art folder.
    auto img = decodePng(bytesOf(kRoot / "art" / desc["image"].get<std::string>()));
    ASSERT_TRUE(img);
    for (auto& [sn, s] : desc["sprites"].items()) {
      const int x = s["rect"][0], y = s["rect"][1], w = s["rect"][2], h = s["rect"][3];
      // This has to stop the test on failure, because the search for an opaque pixel below reads
      // the whole rectangle from the image.
      ASSERT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= img->width() && y + h <= img->height()) << sn;
      const float px = s["pivot"][0], py = s["pivot"][1];
      EXPECT_TRUE(px >= 0 && px <= 1 && py >= 0 && py <= 1) << sn;
      // Both loops end at the first opaque pixel, so only a fully transparent sprite is scanned to
      // its end.
      bool drawn = false;
      for (int j = y; j < y + h && !drawn; ++j)
        for (int i = x; i < x + w && !drawn; ++i) drawn = img->opaque(i, j);
      EXPECT_TRUE(drawn) << sn << " is fully transparent";
      if (s.contains("border")) {
        const auto& b = s["border"];
        // Entries 0 and 2 are taken from the width, 1 and 3 from the height. The comparison is
        // strict so that at least one pixel remains between the borders: 8 and 8 need a width of
        // 17 or more.
        EXPECT_LT(int(b[0]) + int(b[2]), w) << sn;
        EXPECT_LT(int(b[1]) + int(b[3]), h) << sn;
      }
    }
    for (auto& [cn, c] : desc["clips"].items()) {
      ASSERT_FALSE(c["frames"].empty()) << cn;
      const auto& first = desc["sprites"][c["frames"][0].get<std::string>()];
      for (auto& f : c["frames"]) {
        ASSERT_TRUE(desc["sprites"].contains(f)) << cn << " names " << f;
        // Frames of one clip share size and pivot, so the character does not jump between frames.
        EXPECT_EQ(desc["sprites"][f.get<std::string>()]["rect"][2], first["rect"][2]) << cn;
        EXPECT_EQ(desc["sprites"][f.get<std::string>()]["rect"][3], first["rect"][3]) << cn;
        EXPECT_EQ(desc["sprites"][f.get<std::string>()]["pivot"], first["pivot"]) << cn;
      }
      EXPECT_GT(c["fps"].get<double>(), 0) << cn;
    }
  }
}

TEST_F(Generated, TheNamesContentReliesOnExist) {
  // The lists are a minimum: an atlas may hold more names than these. Clips and sprites are looked
  // up separately, so a name moved from one kind to the other counts as missing.
  struct Need {
    const char* atlas;
    std::vector<const char*> clips, sprites;
  };
  const std::vector<Need> needs = {
      {"hero",
       {"idle",      "run",          "jump",      "fall",         "crouch",      "aim_up",     "aim_down",
        "shoot",     "shoot_crouch", "shoot_air", "shoot_up",     "shoot_down",  "punch",      "hero_drop",
        "hero_land", "hurt",         "die",       "shield_start", "shield_loop", "shield_end", "muzzle_flash"},
       {"bullet_0", "bullet_1", "bullet_2", "casing", "shadow", "pointer"}},
      {"enemies",
       {"brawler_idle", "brawler_walk", "brawler_attack", "brawler_death", "thrower_idle", "thrower_throw",
        "thrower_death", "bottle", "fire_puddle", "drone_fly", "drone_destroyed"},
       {"bomb"}},
      {"boss_downtown",
       {"idle", "charge", "blast", "chain", "die", "blast_projectile"},
       {"chain_head", "chain_body", "beard_0"}},
      {"boss_harbour",
       {"idle", "charge", "blast", "chain", "die", "blast_projectile"},
       {"chain_head", "chain_body", "beard_0"}},
      {"boss_oldtown",
       {"idle", "charge", "blast", "chain", "die", "blast_projectile"},
       {"chain_head", "chain_body", "beard_0"}},
      {"props",
       {"box_break", "heart", "shield", "gun", "drum_burning", "citizen1_idle", "citizen5_idle", "citizen1_capture",
        "pigeon_rest", "pigeon_fly", "paper_center", "paper_left", "paper_right", "sunshade_bounce", "air_machine"},
       {"box", "glass_0", "glass_3", "shard_0", "drum", "lamp_lit", "lamp_dark", "arrow_sign", "door",
        "moving_platform", "sunshade"}},
      {"effects", {"impact", "dust", "landing_burst", "explosion"}, {}},
      {"hud",
       {"heart_explode", "heart_recover"},
       {"heart_full", "portrait_healthy", "portrait_hurt", "portrait_out", "portrait_hurt_flash", "points_frame",
        "timer_frame", "lock", "fight_banner"}},
      {"ui",
       {"continue_marker"},
       {"dialogue_box", "panel_pause", "panel_lose", "panel_win", "panel_new_level", "button", "toggle_on",
        "toggle_off", "slider_track", "slider_knob", "flag_0_english", "flag_11_turkish", "controller_keyboard",
        "controller_gamepad_1", "controller_gamepad_3", "touch_ring", "touch_knob", "touch_button_attack",
        "touch_button_jump"}},
      {"menu",
       {"map_hero_walk"},
       {"logo_0", "logo_5", "world_map", "marker_1", "marker_3", "marker_lock", "menu_bg_4", "menu_rotating", "icon"}},
  };
  for (const auto& n : needs) {
    SCOPED_TRACE(n.atlas);
    ASSERT_TRUE(manifest["atlases"].contains(n.atlas));
    // The path is built from the atlas name and not taken from the manifest, so the description
    // file must be named after its atlas.
    const auto desc = jsonOf(kRoot / "art" / (std::string(n.atlas) + ".json"));
    for (auto c : n.clips) EXPECT_TRUE(desc["clips"].contains(c)) << c;
    for (auto s : n.sprites) EXPECT_TRUE(desc["sprites"].contains(s)) << s;
  }
  // The three cities have to offer the same set of tiles and backgrounds, so one list serves them
  // all.
  for (const char* city : {"city_downtown", "city_harbour", "city_oldtown"}) {
    const auto desc = jsonOf(kRoot / "art" / (std::string(city) + ".json"));
    for (auto s : {"ground", "ground_fill", "ground_left", "ground_right", "wall", "wall_top", "platform", "pit",
                   "arena_floor", "arena_wall", "bg_sky", "bg_far", "bg_mid", "bg_near"})
      EXPECT_TRUE(desc["sprites"].contains(s)) << city << "/" << s;
  }
  for (auto s : {"sfx/hero_jump_1", "sfx/hero_land_1", "sfx/hero_punch_1", "sfx/hero_shot_1", "sfx/hero_ouch_1",
                 "sfx/boss_laugh", "sfx/glass_shatter", "sfx/citizen_female_1", "sfx/ui_click", "music/menu",
                 "music/map", "music/level_downtown", "music/level_harbour", "music/level_oldtown", "music/boss",
                 "music/win", "music/death", "music/lose", "music/new_level"})
    EXPECT_TRUE(manifest["audio"].contains(s)) << s;
}

// The title backdrop's strip shows its pictures in order, each wrapping panel taking the next: the
// sky at one picture's right edge is the sky at the next one's left edge (the last meets the first).
TEST_F(Generated, TheTitleBackdropsJoinWithoutASeam) {
  const auto desc = jsonOf(kRoot / "art" / "menu.json");
  auto img = decodePng(bytesOf(kRoot / "art" / desc["image"].get<std::string>()));
  ASSERT_TRUE(img);
  // The mean colour of the top rows (sky above every building) of the four columns at one edge of a
  // picture: a whole tile of the 4 x 4 dither, which single columns of a dithered sky are not.
  const auto sky = [&](int picture, bool rightEdge) {
    const auto& r = desc["sprites"]["menu_bg_" + std::to_string(picture)]["rect"];
    // With a rectangle at x = 100 that is 640 wide, the right edge starts at 736 and covers
    // columns 736 to 739. The 48 rows are 12 whole dither tiles, so the pattern averages out
    // vertically as well.
    const int x0 = rightEdge ? int(r[0]) + int(r[2]) - 4 : int(r[0]), rows = 48;
    float sum[3] = {0, 0, 0};
    for (int y = int(r[1]); y < int(r[1]) + rows; ++y)
      for (int x = x0; x < x0 + 4; ++x) {
        const Rgba p = img->get(x, y);
        sum[0] += p.r, sum[1] += p.g, sum[2] += p.b;
      }
    const float n = rows * 4;
    return std::array<float, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
  };
  constexpr int kPictures = 5;
  for (int i = 0; i < kPictures; ++i) {
    // The remainder closes the circle: the pairs are 0-1, 1-2, 2-3, 3-4 and 4-0.
    const auto right = sky(i, true), left = sky((i + 1) % kPictures, false);
    // Each channel is compared by itself, so that a surplus of red cannot hide a lack of blue.
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(right[c], left[c], 8.f)
          << "menu_bg_" << i << " meets menu_bg_" << (i + 1) % kPictures << ", channel " << c;
  }
}

TEST_F(Generated, AudioIsCleanAndMusicSharesOneLoudness) {
  // The starting values lie outside the expected range on the opposite sides, so the first looping
  // track replaces both: at -18 dB, minimum and maximum become -18.
  double musicMin = 0, musicMax = -200;
  for (auto& [name, entry] : manifest["audio"].items()) {
    SCOPED_TRACE(name);
    const Sound s = wavOf(kRoot / entry["file"].get<std::string>());
    // Stops the test here for an unreadable or nearly empty file, since the code below takes the
    // first and last sample.
    ASSERT_GT(s.samples.size(), 100u);
    EXPECT_EQ(s.rate, kAudioRate);
    const AudioStats st = analyze(s);
    // Full scale is 0 dB, so -0.9 dB allows a peak of about 0.90.
    EXPECT_LE(st.peakDb, -0.9) << "clipping";
    EXPECT_GT(st.loudnessDb, -40) << "nearly silent";
    // The loop flag, not the name, decides which entries count as music for the shared loudness.
    if (entry["loop"].get<bool>()) {
      musicMin = std::min(musicMin, st.loudnessDb), musicMax = std::max(musicMax, st.loudnessDb);
      // On repeat, the last sample is followed by the first, so that step may be no larger than
      // the largest one inside the track. If that is 0.2, an end at 0.5 and a start at -0.1 make a
      // step of 0.6 and fail.
      float maxStep = 0;
      for (size_t i = 1; i < s.samples.size(); ++i)
        maxStep = std::max(maxStep, std::fabs(s.samples[i] - s.samples[i - 1]));
      EXPECT_LE(std::fabs(s.samples.front() - s.samples.back()), maxStep) << "the loop clicks at its join";
    } else {
      // One-shots start and end at silence.
      EXPECT_LT(std::fabs(s.samples.front()), 0.01f);
      // On the 16-bit scale the limit of 0.01 lets values up to 327 pass on either side of zero.
      EXPECT_LT(std::fabs(s.samples.back()), 0.01f);
    }
  }
  // This can only be judged after the loop, when each looping track has been counted.
  EXPECT_LT(musicMax - musicMin, 1.5) << "music tracks differ in loudness";
}
