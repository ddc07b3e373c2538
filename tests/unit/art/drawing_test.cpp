// The art generators' drawing library, PNG files and atlases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "gen/atlas.h"
#include "gen/draw.h"
#include "gen/png.h"

using namespace tarvok::gen;
namespace fs = std::filesystem;

namespace {

// Checks pixels, PNG bytes and atlas layouts against values worked out by hand on small images.
// The PNG tests encode the picture from sample() and decode it again, whole or damaged. The
// drawing tests paint a few shapes and then look at each pixel. The atlas tests fill an Atlas with
// sprites and clips, call pack() to examine the placement in memory, and in one case also write()
// to a folder from tempDir() and read the description and image back.
Image sample() {
  // Width and height differ, so a mix-up of the two cannot pass unnoticed. Alpha is x * y, which
  // is 0 along row 0 and column 0: those transparent pixels still carry colour, and the round trip
  // has to keep it.
  Image img(17, 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 17; ++x)
      img.set(x, y, Rgba{uint8_t(x * 15), uint8_t(y * 28), uint8_t(x ^ y), uint8_t(x * y % 256)});
  return img;
}

fs::path tempDir(const std::string& name) {
  // The same seed gives the same path again, so whatever an earlier run left there is removed
  // before the folder is made.
  const fs::path p = fs::temp_directory_path() /
                     ("tarvok_art_" + name + "_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

}  // namespace

TEST(Png, RoundTripKeepsEveryPixelIncludingAlpha) {
  const Image img = sample();
  const auto bytes = encodePng(img);
  auto back = decodePng(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width(), 17);
  EXPECT_EQ(back->height(), 9);
  EXPECT_EQ(back->pixels(), img.pixels());
  EXPECT_EQ(encodePng(img), bytes) << "encoding must be deterministic";
}

TEST(Png, DamagedFilesAreRefusedWithAReason) {
  const auto good = encodePng(sample());
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto flipped = good;
  flipped[40] ^= 0x55;  // inside the image data: the checksum no longer matches
  // The first 30 bytes stop inside the header chunk: 8 of signature, 8 of length and type, 13 of
  // header data and 1 of the 4 checksum bytes.
  std::vector<Case> cases = {{"empty", {}},
                             {"not a png", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0}},
                             {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
                             {"flipped bit", flipped}};
  for (auto& c : cases) {
    // A fresh string for each case, so the reason given for one file cannot count for the next.
    std::string err;
    EXPECT_FALSE(decodePng(c.bytes, &err)) << c.what;
    EXPECT_FALSE(err.empty()) << c.what;
  }
}

TEST(Draw, OutlineSurroundsShapesAndLeavesThemIntact) {
  Image img(12, 12);
  // The square covers columns and rows 4 to 7, so its outline falls on 3 and 8.
  fillRect(img, 4, 4, 4, 4, hex(0xff0000));
  outline(img, hex(0x000000));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= 4 && x < 8 && y >= 4 && y < 8;
      // Only pixels that share a side with the square belong to the ring. A diagonal neighbour
      // such as (3,3) fails both halves of the test and must stay transparent.
      const bool ring = !inside && ((x >= 4 && x < 8 && (y == 3 || y == 8)) || (y >= 4 && y < 8 && (x == 3 || x == 8)));
      const Rgba c = img.get(x, y);
      if (inside)
        EXPECT_EQ(c, hex(0xff0000)) << x << "," << y;
      else if (ring)
        EXPECT_EQ(c, hex(0x000000)) << x << "," << y;
      else
        EXPECT_EQ(c.a, 0) << x << "," << y;
    }
}

TEST(Draw, DitheredGradientUsesOnlyItsColoursAndRunsTopToBottom) {
  Image img(16, 32);
  const std::vector<Rgba> cols = {hex(0x102030), hex(0x405060), hex(0x708090)};
  ditherGradient(img, 0, 0, 16, 32, cols);
  std::set<uint32_t> seen;
  // Packs the colour as 0xRRGGBB without alpha, to compare it with the literals given to hex().
  for (auto& p : img.pixels()) seen.insert(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
  for (auto c : seen) EXPECT_TRUE(c == 0x102030 || c == 0x405060 || c == 0x708090) << std::hex << c;
  EXPECT_EQ(img.get(0, 0), cols[0]);
  // Row 31 is the last of the 32 rows, where the gradient must have arrived at its last colour.
  EXPECT_EQ(img.get(5, 31), cols[2]);
}

TEST(Draw, ShapesAreSymmetricAndClippedAtTheEdges) {
  Image img(21, 21);
  fillCircle(img, 10.5f, 10.5f, 7, hex(0xffffff));
  // The centre 10.5 is the middle of column 10, so column x mirrors to 20 - x, for example 3 to
  // 17. Only the left and right halves are compared.
  for (int y = 0; y < 21; ++y)
    for (int x = 0; x < 21; ++x) EXPECT_EQ(img.opaque(x, y), img.opaque(20 - x, y)) << x << "," << y;
  Image small(4, 4);
  fillCircle(small, 0, 0, 30, hex(0xffffff));  // far bigger than the image: must not write outside
  capsule(small, {-50, -50}, {50, 50}, 3, hex(0xff0000));
  EXPECT_TRUE(small.opaque(3, 3));
}

TEST(Atlas, PacksWithoutOverlapAndDescribesEverySprite) {
  Atlas a("test");
  for (int i = 0; i < 30; ++i) {
    // Widths repeat after 7 sprites and heights after 5, so the 30 sizes all differ: sprite 8 is
    // 14 by 36. Each sprite also has its own colour, which lets the corner check below tell when
    // two sprites changed places.
    Image img(5 + i % 7 * 9, 3 + i % 5 * 11, hex(0x102030 + uint32_t(i)));
    a.add("s" + std::to_string(i), img, 0.5f, 0.f);
  }
  a.add(Sprite{"panel", Image(24, 24, hex(0xffffff)), 0.5f, 0.5f, std::array<int, 4>{8, 8, 8, 8}});
  // A clip names its frames, so the sprites must be added first. A frame may occur twice, and the
  // order is kept.
  a.addClip("walk", Clip{{"s1", "s2", "s1"}, 10, true});
  const auto packed = a.pack();
  ASSERT_EQ(packed.placed.size(), 31u);
  for (size_t i = 0; i < packed.placed.size(); ++i) {
    const auto& p = packed.placed[i];
    const int w = p.sprite->image.width(), h = p.sprite->image.height();
    EXPECT_GE(p.x, 0);
    EXPECT_LE(p.x + w, packed.image.width());
    EXPECT_LE(p.y + h, packed.image.height());
    EXPECT_EQ(packed.image.get(p.x, p.y), p.sprite->image.get(0, 0));
    for (size_t j = i + 1; j < packed.placed.size(); ++j) {
      const auto& q = packed.placed[j];
      // Two rectangles are apart when one ends at or before the start of the other on either axis.
      // Edges that merely touch, as with p.x + w == q.x, are no overlap.
      const bool apart = p.x + w <= q.x || q.x + q.sprite->image.width() <= p.x || p.y + h <= q.y ||
                         q.y + q.sprite->image.height() <= p.y;
      EXPECT_TRUE(apart) << p.sprite->name << " overlaps " << q.sprite->name;
    }
  }

  // The image read back from this folder is compared with the earlier pack() result, so packing
  // the same sprites again must give the same pixels.
  const fs::path dir = tempDir("atlas");
  a.write(dir);
  std::ifstream f(dir / "test.json");
  const auto j = nlohmann::json::parse(f);
  EXPECT_EQ(j["image"], "test.png");
  EXPECT_EQ(j["pixelsPerUnit"], 64);
  EXPECT_EQ(j["sprites"].size(), 31u);
  EXPECT_EQ(j["sprites"]["s3"]["rect"].size(), 4u);
  // 0.5 and 0 are exact in binary, so the pivot can be compared without a tolerance.
  EXPECT_EQ(j["sprites"]["s3"]["pivot"], nlohmann::json({0.5, 0.0}));
  EXPECT_FALSE(j["sprites"]["s3"].contains("border"));
  EXPECT_EQ(j["sprites"]["panel"]["border"], nlohmann::json({8, 8, 8, 8}));
  EXPECT_EQ(j["clips"]["walk"]["frames"], nlohmann::json({"s1", "s2", "s1"}));
  EXPECT_EQ(j["clips"]["walk"]["fps"], 10);
  EXPECT_EQ(j["clips"]["walk"]["loop"], true);
  std::ifstream png(dir / "test.png", std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(png), {}};
  auto img = decodePng(bytes);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixels(), packed.image.pixels());
  fs::remove_all(dir);
}

TEST(Atlas, RepeatsEachSpritesEdgePixelsAroundItSoTilesJoinWithoutASeam) {
  // Two tiles with differently coloured edges, packed side by side.
  Atlas a("edges");
  for (const auto& [name, colour] : {std::pair{"left", 0xff0000u}, std::pair{"right", 0x0000ffu}}) {
    Image img(6, 4, hex(0x808080));
    // The right edge gets the inverse of the left one: red faces cyan in one tile, blue faces
    // yellow in the other. A ring copied from the wrong side or the neighbouring tile therefore
    // shows.
    for (int y = 0; y < 4; ++y) img.set(0, y, hex(colour)), img.set(5, y, hex(colour ^ 0xffffff));
    img.set(0, 0, hex(0x00ff00));  // the corner spreads to the corner of the ring
    a.add(name, img, 0.5f, 0.f);
  }
  const auto packed = a.pack();
  for (const auto& p : packed.placed) {
    SCOPED_TRACE(p.sprite->name);
    const Image& s = p.sprite->image;
    // The ring is two pixels wide. For a sprite 6 wide, columns -1 and -2 repeat column 0, and
    // columns 6 and 7 repeat column 5. Packing must leave that room at the border of the atlas
    // too.
    for (int d = 1; d <= 2; ++d) {
      for (int y = 0; y < s.height(); ++y) {
        EXPECT_EQ(packed.image.get(p.x - d, p.y + y), s.get(0, y));
        EXPECT_EQ(packed.image.get(p.x + s.width() - 1 + d, p.y + y), s.get(s.width() - 1, y));
      }
      for (int x = 0; x < s.width(); ++x) {
        EXPECT_EQ(packed.image.get(p.x + x, p.y - d), s.get(x, 0));
        EXPECT_EQ(packed.image.get(p.x + x, p.y + s.height() - 1 + d), s.get(x, s.height() - 1));
      }
      EXPECT_EQ(packed.image.get(p.x - d, p.y - d), hex(0x00ff00));
    }
  }
}

TEST(Atlas, RefusesDuplicatesEmptySpritesAndClipsOfMissingFrames) {
  Atlas a("bad");
  // This sprite stays valid, so the missing "two" is the only reason for the clip "ghost" to be
  // refused.
  a.add("one", Image(4, 4, hex(0xffffff)));
  EXPECT_THROW(a.add("one", Image(4, 4, hex(0xffffff))), std::logic_error);
  EXPECT_THROW(a.add("empty", Image()), std::logic_error);
  EXPECT_THROW(a.addClip("ghost", Clip{{"one", "two"}, 12, true}), std::logic_error);
  EXPECT_THROW(a.addClip("none", Clip{{}, 12, true}), std::logic_error);
}
