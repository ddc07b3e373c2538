// A level loaded again and again comes back to what it held after its first load: the same
// objects, bodies, renderers, tweens and voices, and no more textures, glyphs or open font files
// (the memory of a long session that restarts its level stays flat).

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/backend/sdl/sdl_fonts.h"
#include "engine/render/render_system.h"
#include "engine/render/textures.h"
#include "engine/text/glyph_atlas.h"
#include "tests/support/test_runtime.h"

namespace tarvok::testing {
namespace {

TEST(Reloads, ALevelLoadedAgainComesBackToTheSameCounts) {
  ASSERT_TRUE(engine::useSdlFonts());
  TestRuntime rt(TestRuntime::ShippedContent{});
  engine::DrawList list;
  auto loadAndCount = [&] {
    EXPECT_FALSE(rt->loadSceneNow("Level1"));
    rt.frames(30);
    rt->system<engine::RenderSystem>()->buildDrawList(list);  // lays out and draws every label
    const nlohmann::json d = rt->dump();
    const nlohmann::json& s = d["systems"];
    return std::map<std::string, long>{
        {"objects", static_cast<long>(d["objects"].size())},
        {"bodies", s["physics"]["bodies"].get<long>()},
        {"colliders", s["physics"]["colliders"].get<long>()},
        {"renderers", s["render"]["renderers"].get<long>()},
        {"tweens", s["tweens"]["active"].get<long>()},
        {"voices", s["audio"]["voices"].get<long>()},
        {"textures", engine::textureCount()},
        {"glyphs", static_cast<long>(engine::glyphAtlas().glyphCount())},
        {"glyph atlas restarts", engine::glyphAtlas().restarts()},
        {"font files", engine::sdlFontFilesOpen()},
    };
  };
  const auto first = loadAndCount();
  EXPECT_GT(first.at("glyphs"), 0) << "the level's labels were drawn";
  EXPECT_LE(first.at("font files"), 2);
  // The music and sounds the game keeps from load to load start and fade otherwise on a reload:
  // those may differ by one, not grow.
  for (int load = 2; load <= 6; ++load) {
    const auto counts = loadAndCount();
    for (const auto& [kind, count] : first) {
      if (kind == "tweens" || kind == "voices") {
        EXPECT_LE(counts.at(kind), count + 1) << kind << ", load " << load;
      } else {
        EXPECT_EQ(counts.at(kind), count) << kind << ", load " << load;
      }
    }
  }
}

}  // namespace
}  // namespace tarvok::testing
