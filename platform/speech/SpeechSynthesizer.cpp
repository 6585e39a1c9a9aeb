#include "platform/speech/SpeechSynthesizer.h"

#include <espeak-ng/speak_lib.h>
#include <glob.h>
#include <pcaudiolib/audio.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/dispatch/Queue.h"

namespace speech {
namespace {

std::string NormalizedLanguage(std::string language) {
  std::replace(language.begin(), language.end(), '_', '-');
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return language;
}

// Everything below touches the engine and runs on this queue only.
std::shared_ptr<dispatch::Queue> EngineQueue() {
  static auto queue = dispatch::createSerialQueue("speech.engine");
  return queue;
}

constexpr uint32_t kSampleRate = 22050;

bool engineReady = false;
// Shared with the speech library's own thread, which runs the synthesis callback: the
// library hands over to the engine queue through its own flags, which the race checker
// cannot see, so each of these is atomic.
std::atomic<size_t> currentSamples{0};
std::atomic<bool> currentStopped{false};
std::atomic<audio_object*> currentOutput{nullptr};  // open while an utterance plays
std::atomic<bool> currentPlayed{false};
// Held by the callback while it runs and by the engine queue while it lets go of the
// utterance's cancel flag: the library's thread may still be inside the callback, with
// the flag in hand, when its own wait for the synthesis has returned.
std::mutex callbackMutex;
std::atomic<bool>* currentCancel = nullptr;  // guarded by callbackMutex; the running synthesis stops once set

std::mutex outputMutex;
std::optional<std::string> outputDevice;  // guarded by outputMutex

// A sound card's playback device, or a sound server's socket: without either, opening
// the default output only fills the terminal with the sound library's complaints.
bool MachineHasAudioOutput() {
  if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
  std::error_code ec;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    if (std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", ec)) return true;
  }
  glob_t found{};
  const bool card = glob("/dev/snd/pcmC*D*p", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return card;
}

// The output for the next utterance, open; null when speech stays silent. It stays open
// from one utterance to the next (the sound library leaks a little on every open) and is
// replaced when the chosen device changes.
audio_object* OutputForNextUtterance() {
  static audio_object* output = nullptr;
  static std::optional<std::string> outputOf;
  std::optional<std::string> device;
  {
    std::lock_guard lock(outputMutex);
    device = outputDevice;
  }
  if (output && device == outputOf) return output;
  if (output) {
    audio_object_close(output);
    audio_object_destroy(output);
    output = nullptr;
  }
  outputOf = device;
  if (!device || (device->empty() && !MachineHasAudioOutput())) return nullptr;
  output = create_audio_device_object(device->empty() ? nullptr : device->c_str(), "Orvanta", "Spoken guidance");
  if (output && audio_object_open(output, AUDIO_OBJECT_FORMAT_S16LE, kSampleRate, 1) != 0) {
    audio_object_destroy(output);
    output = nullptr;
  }
  return output;
}

// A stopped utterance is cut off; a finished one is heard to its end.
void EndUtterance(audio_object* output, bool stopped) {
  if (!output) return;
  if (stopped)
    audio_object_flush(output);
  else
    audio_object_drain(output);
}

int SynthCallback(short* wave, int samples, espeak_EVENT*) {
  std::lock_guard lock(callbackMutex);
  if (currentCancel && currentCancel->load()) {
    currentStopped = true;
    return 1;
  }
  if (samples > 0) {
    currentSamples += static_cast<size_t>(samples);
    audio_object* output = currentOutput.load();
    if (output && wave &&
        audio_object_write(output, wave, static_cast<size_t>(samples) * sizeof(short)) == 0) {
      currentPlayed = true;
    }
  }
  return 0;
}

bool EnsureEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    engineReady = espeak_Initialize(AUDIO_OUTPUT_RETRIEVAL, 0, nullptr, 0) > 0;
    if (engineReady) espeak_SetSynthCallback(SynthCallback);
  });
  return engineReady;
}

std::mutex logMutex;
std::vector<SpokenUtterance>& Log() {
  static std::vector<SpokenUtterance> log;
  return log;
}

}  // namespace

std::vector<Voice> speechVoices() {
  std::vector<Voice> voices;
  dispatch::sync(EngineQueue(), [&] {
    if (!EnsureEngine()) return;
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
      // Languages: a priority byte, then a NUL-terminated name, until a zero priority.
      for (const char* p = (*v)->languages; p && *p;) {
        ++p;
        std::string language(p);
        p += language.size() + 1;
        voices.push_back({NormalizedLanguage(language), (*v)->name ? (*v)->name : ""});
      }
    }
  });
  return voices;
}

std::optional<Voice> voiceWithLanguage(const std::string& language) {
  const std::string wanted = NormalizedLanguage(language);
  if (wanted.empty()) return std::nullopt;
  for (Voice& voice : speechVoices())
    if (voice.language == wanted) return std::move(voice);
  return std::nullopt;
}

std::shared_ptr<SpeechSynthesizer> SpeechSynthesizer::create() {
  return std::make_shared<SpeechSynthesizer>(Private{});
}

SpeechSynthesizer::~SpeechSynthesizer() { *cancel_ = true; }

void SpeechSynthesizer::speakUtterance(Utterance utterance) {
  ++pending_;
  auto cancel = cancel_;
  std::weak_ptr<SpeechSynthesizer> weak = weak_from_this();
  dispatch::async(EngineQueue(), [weak, cancel, utterance = std::move(utterance)] {
    SpokenUtterance spoken{utterance.text, utterance.voice ? utterance.voice->language : "", 0, false};
    {
      std::lock_guard lock(callbackMutex);
      currentCancel = cancel.get();
    }
    currentSamples = 0;
    currentStopped = cancel->load();
    currentPlayed = false;
    if (!currentStopped && EnsureEngine()) {
      currentOutput = OutputForNextUtterance();
      espeak_VOICE properties{};
      properties.languages = utterance.voice ? utterance.voice->language.c_str() : "en";
      if (espeak_SetVoiceByProperties(&properties) != EE_OK) espeak_SetVoiceByName("en");
      espeak_Synth(utterance.text.c_str(), utterance.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                   nullptr);
      espeak_Synchronize();
      EndUtterance(currentOutput, currentStopped || cancel->load());
      currentOutput = nullptr;
    }
    {
      std::lock_guard lock(callbackMutex);
      currentCancel = nullptr;
    }
    spoken.samples = currentSamples;
    spoken.stopped = currentStopped;
    spoken.played = currentPlayed;
    {
      std::lock_guard lock(logMutex);
      Log().push_back(spoken);
    }
    dispatch::async(dispatch::mainQueue(), [weak, cancel, utterance, stopped = spoken.stopped] {
      auto self = weak.lock();
      if (!self || cancel != self->cancel_) return;
      if (self->pending_ > 0) --self->pending_;
      if (self->finish_) self->finish_(utterance, stopped);
    });
  });
}

bool SpeechSynthesizer::stopSpeakingImmediately() {
  const bool wasSpeaking = pending_ > 0;
  *cancel_ = true;
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  pending_ = 0;
  return wasSpeaking;
}

void setAudioOutput(std::optional<std::string> device) {
  std::lock_guard lock(outputMutex);
  outputDevice = std::move(device);
}

std::vector<SpokenUtterance> spokenUtterances() {
  std::lock_guard lock(logMutex);
  return Log();
}

void clearSpokenUtterances() {
  std::lock_guard lock(logMutex);
  Log().clear();
}

AudioSession& AudioSession::sharedInstance() {
  static AudioSession session;
  return session;
}

void AudioSession::setCategory(AudioCategory category, bool mixWithOthers) {
  category_ = category;
  mix_ = mixWithOthers;
}

void AudioSession::setActive(bool active) {
  if (active)
    ++activations_;
  else
    ++deactivations_;
  active_ = active;
}

void AudioSession::reset() { *this = AudioSession(); }

}  // namespace speech
