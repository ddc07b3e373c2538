// asset_gen OUT_DIR: draws every sprite atlas and synthesises every sound and music track of the game
// into OUT_DIR/art, OUT_DIR/audio and OUT_DIR/manifest.json. The output depends on nothing but this
// program: two runs write the same bytes.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <set>

#include "common.h"
#include "gen/png.h"

namespace fs = std::filesystem;
using namespace tarvok::assets;

namespace {

// Audio targets: effects a little louder than music, which sits under them.
constexpr double kSfxLoudness = -15.0, kMusicLoudness = -18.0;

Output runStep(void (*step)(Output&), const fs::path& root) {
  Output out;
  step(out);
  for (const Atlas& a : out.atlases) a.write(root / "art");
  for (auto& [name, img] : out.images) writePng(root / "art" / (name + ".png"), img);
  for (auto& [path, text] : out.files) {
    fs::create_directories((root / path).parent_path());
    std::ofstream f(root / path, std::ios::binary);
    f << text;
    if (!f) throw std::runtime_error("cannot write " + path);
  }
  for (auto& [name, sound] : out.sounds) {
    const bool music = name.rfind("music/", 0) == 0;
    normalize(sound, music ? kMusicLoudness : kSfxLoudness, -1.0);
    if (!music) applyEdges(sound);
    writeWav(root / "audio" / (name + ".wav"), sound);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: asset_gen OUT_DIR\n");
    return 2;
  }
  try {
    const fs::path root = argv[1];
    // Only our own folders are cleared, so that a renamed asset leaves no stale file behind.
    for (const char* sub : {"art", "audio", "maps"}) fs::remove_all(root / sub);
    fs::create_directories(root / "art");
    fs::create_directories(root / "audio" / "sfx");
    fs::create_directories(root / "audio" / "music");

    void (*steps[])(Output&) = {makeMusic,   makeSounds, makeHero, makeEnemies, makeBosses,  makeProps,
                                makeEffects, makeCities, makeHud,  makeUi,      makeFrontEnd};
    // Steps are independent; they run in parallel and are merged in a fixed order.
    std::vector<std::future<Output>> jobs;
    for (auto step : steps) jobs.push_back(std::async(std::launch::async, runStep, step, root));
    std::vector<Output> results;
    for (auto& j : jobs) results.push_back(j.get());

    nlohmann::json manifest;
    manifest["pixelsPerUnit"] = kPixelsPerUnit;
    manifest["atlases"] = nlohmann::json::object();
    manifest["audio"] = nlohmann::json::object();
    manifest["notes"] = nlohmann::json::object();
    std::set<std::string> atlasNames;
    for (const Output& r : results) {
      for (const Atlas& a : r.atlases) {
        if (!atlasNames.insert(a.name()).second) throw std::logic_error("duplicate atlas " + a.name());
        nlohmann::json e;
        e["image"] = "art/" + a.name() + ".png";
        e["description"] = "art/" + a.name() + ".json";
        std::vector<std::string> sprites, clips;
        for (auto& s : a.sprites()) sprites.push_back(a.name() + "/" + s.name);
        for (auto& [c, _] : a.clips()) clips.push_back(a.name() + "/" + c);
        std::sort(sprites.begin(), sprites.end());
        e["sprites"] = sprites;
        e["clips"] = clips;
        manifest["atlases"][a.name()] = e;
      }
      for (auto& [name, sound] : r.sounds) {
        if (manifest["audio"].contains(name)) throw std::logic_error("duplicate sound " + name);
        manifest["audio"][name] = {{"file", "audio/" + name + ".wav"},
                                   {"seconds", std::round(sound.seconds() * 1000.0) / 1000.0},
                                   {"loop", name.rfind("music/", 0) == 0}};
      }
      for (auto& [k, v] : r.notes) manifest["notes"][k] = v;
      for (auto& [name, _] : r.images) manifest["images"][name] = "art/" + name + ".png";
      for (auto& [path, _] : r.files) manifest["files"].push_back(path);
    }
    // Written last: the build treats the manifest as the sign that generation finished.
    std::ofstream f(root / "manifest.json");
    f << manifest.dump(1) << "\n";
    if (!f) throw std::runtime_error("cannot write manifest.json");
    std::printf("asset_gen: %zu atlases, %zu audio clips\n", manifest["atlases"].size(), manifest["audio"].size());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "asset_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
