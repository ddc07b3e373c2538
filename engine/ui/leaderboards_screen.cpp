/*
 * Builds the leaderboards panel out of scene objects and rewrites its text when the score data
 * changes. Opening makes a canvas root with two children: a cover, which carries the screen
 * component, and the panel drawn over it. Filling asks the game services for the boards and lays
 * out either the online columns or the local list. A stored revision number, compared once a tick,
 * decides when to fill again, and closing destroys the root with everything under it.
 */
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
  // The match is tried at position 0 only, so a board name without this prefix is returned
  // unchanged.
  if (board.rfind(prefix, 0) == 0) return localization().translate("Level" + board.substr(prefix.size()));
  return board;
}

}  // namespace

// Membership in the roster is how the UI system finds an open screen.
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
  // The component sits on the cover because a click goes to the nearest handler upwards from the
  // object hit. The panel is the cover's sibling, so a click on it never reaches this handler.
  auto* screen = dim.object().addComponent<LeaderboardsScreen>();
  RectTransform& panel = child(root, "Panel", {0, 0}, {720, 560});
  panel.object().addComponent<Image>()->color = {0.08f, 0.09f, 0.14f, 0.95f};

  // Must be set before the fill, which returns at once without a panel.
  screen->panel_ = &panel;
  screen->fill();
  return *screen;
}

void LeaderboardsScreen::addLine(const std::string& text, float size, Vec2 at, float width, TextAnchor align) {
  RectTransform& line = child(panel_->object(), "Line", at, {width, size * 1.3f});
  auto* l = line.object().addComponent<Label>();
  l->fontSize = size;
  l->alignment = align;
  l->setText(text);
  labels_.push_back(l);
}

void LeaderboardsScreen::fill() {
  if (!panel_) return;
  for (auto& l : labels_) {
    if (l) destroy(l->object());
  }
  labels_.clear();
  const GameServices& services = gameServices();
  // Taken before the boards are read, so a change during the reading still differs at the next
  // tick and causes another fill.
  revision_ = services.leaderboardsRevision();
  std::vector<LeaderboardView> views;
  bool online = !services.leaderboards.empty();
  for (const auto& board : services.leaderboards) {
    views.push_back(services.leaderboardView(board, 10));
    // One board without online figures is enough to send the whole screen to the local layout.
    online = online && views.back().online;
  }
  if (online) {
    // The world's top ten of each board side by side, the player's rank under each.
    panel_->sizeDelta = {1180, 600};
    addLine(localization().translate("Leaderboards"), 40, {0, 250}, 1100);
    addLine(localization().translate("WorldBest"), 24, {0, 206}, 1100);
    const float columnWidth = 380;
    for (std::size_t c = 0; c < views.size(); ++c) {
      // Centres the row of columns on zero: three boards stand at -380, 0 and 380, two at -190 and
      // 190.
      const float x = (static_cast<float>(c) - static_cast<float>(views.size() - 1) * 0.5f) * columnWidth;
      float y = 158;
      addLine(boardTitle(services.leaderboards[c]), 28, {x, y}, columnWidth - 20);
      y -= 40;
      if (views[c].best.empty()) addLine(localization().translate("NoScores"), 20, {x, y}, columnWidth - 20);
      int rank = 1;
      for (const auto& e : views[c].best) {
        addLine(fmt::format("{:>2}. {:07}  {}", rank++, e.score, e.player), 20, {x, y}, columnWidth - 40,
                TextAnchor::MiddleLeft);
        y -= 29;
      }
      if (views[c].player)
        addLine(fmt::format("{} #{}  {:07}", localization().translate("YourRank"), views[c].player->rank,
                            views[c].player->score),
                22, {x, -196}, columnWidth - 20);
    }
    return;
  }
  panel_->sizeDelta = {720, 560};
  std::vector<std::pair<std::string, float>> rows{{localization().translate("Leaderboards"), 40}};
  for (const auto& board : services.leaderboards) {
    rows.emplace_back(boardTitle(board), 30);
    const auto best = services.bestScores(board, 3);
    if (best.empty()) rows.emplace_back(localization().translate("NoScores"), 24);
    for (const auto& e : best) rows.emplace_back(fmt::format("{:07}  {}", e.score, e.player), 24);
  }
  float y = 250;
  for (const auto& [text, size] : rows) {
    // Labels are placed by their centre, half a font size below the running top. The title of size
    // 40 is centred at 230 and moves the top from 250 to 192.
    addLine(text, size, {0, y - size * 0.5f}, 660);
    y -= size * 1.45f;
  }
  // The boards above are this device's own (no score service, or it does not answer).
  addLine(localization().translate("LocalResults"), 20, {0, -240}, 660);
}

void LeaderboardsScreen::frameTick() {
  if (gameServices().leaderboardsRevision() != revision_) fill();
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
