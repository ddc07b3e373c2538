#pragma once
// Buttons that sound: SoundOnButton plays its clip on every click, ButtonChangeMusic switches the
// music on every click. Both add their PlaySound to the click list of the button on their object.

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok {

class SoundOnButton : public Component {
 public:
  AudioClipRef buttonSound;
  void PlaySound();
  static void describe(TypeBuilder<SoundOnButton>& t);

 protected:
  void onCreate() override;
};

class ButtonChangeMusic : public Component {
 public:
  AudioClipRef newMusic;
  void PlaySound();
  static void describe(TypeBuilder<ButtonChangeMusic>& t);

 protected:
  void onCreate() override;
};

}  // namespace tarvok
