#include "core/audio_manager.h"

#include "platform/log.h"
#include "platform/tween.h"

namespace tarvok {

Ref<AudioManager> AudioManager::instance;

void AudioManager::describe(TypeBuilder<AudioManager>& t) { TARVOK_FIELDS(t, music, sfx); }

AudioManager* AudioManager::Instance() {
  if (AudioManager* live = instance.get()) return live;
  logError("audio", "Se necesita un AudioManager para reproducir música o sonidos");
  return nullptr;
}

void AudioManager::onCreate() {
  if (instance && instance.get() != this) {
    // The first service keeps playing; the newcomer's whole object goes, switched off first so
    // that its own sources never start (a blip of its music before the end of the frame).
    object().setActive(false);
    destroy(object());
    return;
  }
  instance = this;
  keepAcrossSceneLoads(object());
}

bool AudioManager::sourcesMissing(bool needMusic) {
  if ((needMusic ? music : sfx)) return false;
  if (!warnedNoSource_) {
    logError("audio", "the audio service on \"{}\" has no {} source", object().path(), needMusic ? "music" : "sfx");
    warnedNoSource_ = true;
  }
  return true;
}

void AudioManager::ChangeMusic(const AudioClipRef& clip, bool loop, float timeToChange) {
  if (sourcesMissing(true)) return;
  if (music->clip() == clip) return;  // also no clip asked while none is assigned
  // Each change keeps its own clip and loop flag; overlapping changes each apply theirs when their
  // fade ends, so the later completion wins.
  Ref<AudioSource> source = music;
  tweenVolume(*music, 0.0f, timeToChange).setUnscaled().onComplete([source, clip, loop] {
    if (!source) return;
    if (clip) {
      source->setClip(clip);
      source->setLoop(loop);
      source->play();
      source->setVolume(kMusicVolume);
    } else {
      source->stop();
    }
  });
}

void AudioManager::PlaySFX(const AudioClipRef& clip) {
  if (!clip) return;
  if (sourcesMissing(false)) return;
  sfx->playOneShot(clip);
}

}  // namespace tarvok
