#include "engine/ui/leaderboards_screen.h"

#include <fmt/format.h>

#include "engine/ui/ui_access.h"
#include "platform/game_services.h"
#include "platform/localization.h"
#include "platform/text.h"

namespace tarvok::engine {

namespace {

RectTransform& child(SceneObject& parent, const std::string& name, Vec2 at, Vec2 size) {
  SceneObject& o = createObject(name);
  o.transform().setParent(&parent.transform(), false);
  auto* r = o.addComponent<RectTransform>();
  r->sizeDelta = size;
  r->setAnchoredPosition(at);
  return *r;
}

// "leaderboard_level2" is shown under the level's name term, "Level2".
std::string boardTitle(const std::string& board) {
  const std::string prefix = "leaderboard_level";
  if (board.rfind(prefix, 0) == 0) return localization().translate("Level" + board.substr(prefix.size()));
  return board;
}

}  // namespace

LeaderboardsScreen::LeaderboardsScreen() { uiRosters().leaderboardsScreens.join(*this); }
LeaderboardsScreen::~LeaderboardsScreen() { uiRosters().leaderboardsScreens.leave(*this); }

LeaderboardsScreen& LeaderboardsScreen::open() {
  SceneObject& root = createObject("LeaderboardsScreen");
  root.addComponent<Canvas>()->sortingOrder = 1000;  // above every screen of the game
  // A dim cover over the whole picture: a click on it, outside the panel, closes the screen.
  RectTransform& dim = child(root, "Cover", {0, 0}, {0, 0});
  dim.anchorMin = {0, 0};
  dim.anchorMax = {1, 1};
  dim.setAnchoredPosition({0, 0});
  dim.object().addComponent<Image>()->color = {0, 0, 0, 0.6f};
  auto* screen = dim.object().addComponent<LeaderboardsScreen>();
  RectTransform& panel = child(root, "Panel", {0, 0}, {720, 560});
  panel.object().addComponent<Image>()->color = {0.08f, 0.09f, 0.14f, 0.95f};

  const GameServices& services = gameServices();
  std::vector<std::pair<std::string, float>> rows{{localization().translate("Leaderboards"), 40}};
  for (const auto& board : services.leaderboards) {
    rows.emplace_back(boardTitle(board), 30);
    const auto best = services.bestScores(board, 3);
    if (best.empty()) rows.emplace_back(localization().translate("NoScores"), 24);
    for (const auto& e : best) rows.emplace_back(fmt::format("{:07}  {}", e.score, e.player), 24);
  }
  float y = 250;
  for (const auto& [text, size] : rows) {
    RectTransform& line = child(panel.object(), "Line", {0, y - size * 0.5f}, {660, size * 1.3f});
    auto* l = line.object().addComponent<Label>();
    l->fontSize = size;
    l->alignment = TextAnchor::MiddleCenter;
    l->setText(text);
    screen->labels_.push_back(l);
    y -= size * 1.45f;
  }
  return *screen;
}

void LeaderboardsScreen::close() {
  gameServices().hideLeaderboards();
  Transform* root = transform().parent();
  destroy(root ? root->object() : object());
}

std::vector<std::string> LeaderboardsScreen::lines() const {
  std::vector<std::string> out;
  for (const auto& l : labels_) {
    if (l) out.push_back(l->text());
  }
  return out;
}

}  // namespace tarvok::engine
