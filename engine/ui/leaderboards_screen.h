#pragma once
// The leaderboards screen of the game services: a panel over the current screen listing each
// board's best scores, closed with cancel or a click outside the panel. With the score service's
// figures at hand it shows the world's top ten of each board and the player's rank; otherwise
// this device's best, and says so.

#include <vector>

#include "platform/host.h"
#include "platform/text.h"

namespace tarvok::engine {

class LeaderboardsScreen : public Component, public PointerHandler {
 public:
  LeaderboardsScreen();
  ~LeaderboardsScreen() override;
  // Builds the panel in the active scene; it reads the boards once, when it opens.
  static LeaderboardsScreen& open();
  void close();
  // The panel's text lines, top to bottom (the title first).
  std::vector<std::string> lines() const;

  void onPointerClick(const PointerData&) override { close(); }
  // Shows the service's figures when they arrive (or go).
  void frameTick() override;
  unsigned pointerEvents() const override { return Click; }
  static void describe(TypeBuilder<LeaderboardsScreen>&) {}

 private:
  void fill();
  void addLine(const std::string& text, float size, Vec2 at, float width, TextAnchor align = TextAnchor::MiddleCenter);

  std::vector<Ref<Label>> labels_;
  Ref<RectTransform> panel_;
  std::uint64_t revision_ = 0;
};

}  // namespace tarvok::engine
