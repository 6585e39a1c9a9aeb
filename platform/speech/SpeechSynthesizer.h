// Speech: voices by language, a synthesizer that speaks utterances one after another,
// and the audio session the application's sound goes through.
//
// The engine is global and not reentrant, so every synthesis runs on one serial queue.
// The samples go to the audio output chosen with setAudioOutput() as they are made, and
// nowhere by default, so a test never makes a sound. Either way what was spoken (text,
// voice language, sample count, whether it was stopped and whether it was played) is kept
// in a process-wide log that spokenUtterances() returns, so the caller's behaviour can be
// checked without an audio device.
//
// Thread safety: main thread only, except the voice look-ups, which any thread may call.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace speech {

struct Voice {
  std::string language;  // lower case, "-" between the parts: "en-gb"
  std::string name;
};

// Every installed voice language ("en", "en-us", "ru", ...); empty when the engine's
// data cannot be found.
std::vector<Voice> speechVoices();
// The voice for a language or locale ("en_GB", "en-GB", "ru"), matched exactly and case
// blind; nothing when none is installed.
std::optional<Voice> voiceWithLanguage(const std::string& language);

struct Utterance {
  std::string text;
  std::optional<Voice> voice;  // the default voice when absent
};

struct SpokenUtterance {
  std::string text;
  std::string voiceLanguage;  // "" for the default voice
  size_t samples = 0;         // 22050 Hz mono
  bool stopped = false;
  bool played = false;  // the samples reached an audio output
};

// Where speech is heard: nowhere (nothing, the default), the machine's own output ("",
// used only when the machine has a sound card or a sound server, so a machine without
// one stays quiet) or a named ALSA device ("null" plays into nothing). Takes effect from
// the next utterance.
void setAudioOutput(std::optional<std::string> device);

class SpeechSynthesizer : public std::enable_shared_from_this<SpeechSynthesizer> {
 public:
  using FinishBlock = std::function<void(const Utterance&, bool stopped)>;

  static std::shared_ptr<SpeechSynthesizer> create();
  ~SpeechSynthesizer();

  // Queues the utterance behind those not yet finished.
  void speakUtterance(Utterance utterance);
  // Drops every queued utterance and cuts the current one short; true when something
  // was being spoken.
  bool stopSpeakingImmediately();
  bool isSpeaking() const { return pending_ > 0; }
  // Runs on the main queue once per utterance, finished or stopped.
  void setFinishBlock(FinishBlock block) { finish_ = std::move(block); }

 private:
  struct Private {};

 public:
  explicit SpeechSynthesizer(Private) {}

 private:
  size_t pending_ = 0;
  // Set when the utterances queued so far are to be dropped; replaced by a fresh one.
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  FinishBlock finish_;
};

// The process-wide log of synthesised utterances, oldest first.
std::vector<SpokenUtterance> spokenUtterances();
void clearSpokenUtterances();

// The shared audio session. Nothing here reaches a device; the state is kept for the
// callers' logic and for tests.
enum class AudioCategory { SoloAmbient, Ambient, Playback };

class AudioSession {
 public:
  static AudioSession& sharedInstance();

  void setCategory(AudioCategory category, bool mixWithOthers);
  void setActive(bool active);
  AudioCategory category() const { return category_; }
  bool mixesWithOthers() const { return mix_; }
  bool isActive() const { return active_; }
  // How often it has been activated and deactivated.
  size_t activations() const { return activations_; }
  size_t deactivations() const { return deactivations_; }
  // Back to the launch state.
  void reset();

 private:
  AudioCategory category_ = AudioCategory::SoloAmbient;
  bool mix_ = false;
  bool active_ = false;
  size_t activations_ = 0;
  size_t deactivations_ = 0;
};

}  // namespace speech
