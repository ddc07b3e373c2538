#pragma once
// Sound: clips loaded from content, sources that play them, and the mixer whose exposed float
// "masterVolume" (decibels) scales the whole mix.
//
// A source plays one assigned clip (loop flag, volume 0..1, play from the start, stop keeping the
// clip) and any number of overlapping one-shots, each to its end. Sources play in real time: the
// global time scale does not pause them. Without an audio device (headless) every source keeps
// exactly the same state; only nothing is heard.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/registry.h"

namespace tarvok {

// A sound file from content, named "<group>/<name>" ("sfx/hero_jump_1", "music/menu").
class AudioClip {
 public:
  AudioClip(std::filesystem::path file, int sampleRate, int channels, double length)
      : file_(std::move(file)), sampleRate_(sampleRate), channels_(channels), length_(length) {}
  const std::filesystem::path& file() const { return file_; }
  int sampleRate() const { return sampleRate_; }
  int channels() const { return channels_; }
  // Seconds.
  double length() const { return length_; }

 private:
  std::filesystem::path file_;
  int sampleRate_;
  int channels_;
  double length_;
};

template <>
struct ResourceKind<AudioClip> {
  static constexpr const char* name = "clip";
};
using AudioClipRef = ResourceRef<AudioClip>;

class AudioSource : public Component {
 public:
  AudioSource() = default;
  ~AudioSource() override;
  static void describe(TypeBuilder<AudioSource>& t);

  const AudioClipRef& clip() const { return clip_; }
  // Assigning another clip stops the one playing.
  void setClip(AudioClipRef clip);
  bool loop() const { return loop_; }
  void setLoop(bool loop);
  float volume() const { return volume_; }
  // Clamped to 0..1; applies at once to the clip and the one-shots playing.
  void setVolume(float volume);

  // Plays the assigned clip from the start (nothing without a clip).
  void play();
  // Stops the clip and the one-shots; the clip stays assigned.
  void stop();
  // The assigned clip is playing (one-shots do not count).
  bool isPlaying() const;
  // Plays a clip once on top of whatever plays; one-shots overlap, each to its end.
  void playOneShot(const AudioClipRef& clip, float volumeScale = 1);

  // Plays the clip when the source is created (content sets it).
  bool playOnCreate = false;

 protected:
  void onCreate() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  AudioClipRef clip_;
  bool loop_ = false;
  float volume_ = 1;
  std::uint64_t voice_ = 0;  // the assigned clip's voice, 0 when none
  struct OneShot {
    std::uint64_t voice;
    float scale;
  };
  std::vector<OneShot> oneShots_;
};

// A mixer with exposed float parameters. "masterVolume" is in decibels and scales the whole mix
// by 10^(dB/20): 0 is unchanged, negative infinity silence.
class AudioMixer : public SharedAsset {
 public:
  static void describe(TypeBuilder<AudioMixer>& t);
  // False (and nothing changes) for a name the mixer does not expose.
  bool setFloat(std::string_view name, float value);
  bool getFloat(std::string_view name, float& value) const;

  struct Parameter {
    std::string name;
    float value = 0;
    static void describe(RecordBuilder<Parameter>& r);
  };
  // Exposed parameters with their values; content lists them.
  std::vector<Parameter> exposed{{"masterVolume", 0.0f}};
};

}  // namespace tarvok
