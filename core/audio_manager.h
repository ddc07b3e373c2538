#pragma once
// The game's one audio service: one music track at a time, changed with a fade-out on unscaled
// time, and sound effects on top. One instance lives for the run and survives scene loads; a
// later one removes itself when it is created.

#include "platform/audio.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok {

class AudioManager : public Component {
 public:
  Ref<AudioSource> music;
  Ref<AudioSource> sfx;

  static void describe(TypeBuilder<AudioManager>& t);

  // The live instance; null, with an error line on every such lookup, when there is none.
  static AudioManager* Instance();

  // Fades the music out over timeToChange seconds (unscaled) and then plays the clip from its
  // start at volume 0.7, or stops the music for no clip. The clip already assigned returns at once.
  void ChangeMusic(const AudioClipRef& clip, bool loop, float timeToChange);
  // One overlapping one-shot on the effects source; nothing for no clip.
  void PlaySFX(const AudioClipRef& clip);

  static constexpr float kMusicVolume = 0.7f;

 protected:
  void onCreate() override;

 private:
  static Ref<AudioManager> instance;
  bool warnedNoSource_ = false;
  bool sourcesMissing(bool needMusic);
};

}  // namespace tarvok
