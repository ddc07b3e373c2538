#pragma once
// The leaderboards screen of the local game services: a panel over the current screen listing
// each board's best scores, closed with cancel or a click outside the panel.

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
  unsigned pointerEvents() const override { return Click; }
  static void describe(TypeBuilder<LeaderboardsScreen>&) {}

 private:
  std::vector<Ref<Label>> labels_;
};

}  // namespace tarvok::engine
