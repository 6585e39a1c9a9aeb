/*
 * Exercises speech from the choice of a voice to the finish block, and the records kept of audio
 * sessions and notifications. Utterances queued on a synthesizer are spoken in turn, and waitFor
 * pumps the main queue until their finish blocks have run. The list of spoken utterances and the
 * audio output are shared by all synthesizers, so tests that count the list clear it first and the
 * chosen output is put back.
 */
#include "platform/speech/SpeechSynthesizer.h"

#include <gtest/gtest.h>

#include "platform/notify/LocalNotifications.h"
#include "tests/support/MainQueuePump.h"

namespace {

TEST(SpeechTest, VoicesAreFoundByLanguageOrLocale) {
  EXPECT_FALSE(speech::speechVoices().empty());
  // Case and the underscore do not matter: "en_GB" finds the voice listed as "en-gb", and "RU"
  // finds "ru". The ASSERT guards the dereference that follows.
  ASSERT_TRUE(speech::voiceWithLanguage("en_GB"));
  EXPECT_EQ(speech::voiceWithLanguage("en_GB")->language, "en-gb");
  EXPECT_EQ(speech::voiceWithLanguage("RU")->language, "ru");
  EXPECT_FALSE(speech::voiceWithLanguage("xx-nonexistent"));
  EXPECT_FALSE(speech::voiceWithLanguage(""));
}

TEST(SpeechTest, SpeaksInOrderAndFinishesOnTheMainQueue) {
  speech::clearSpokenUtterances();
  auto synth = speech::SpeechSynthesizer::create();
  std::vector<std::string> finished;
  synth->setFinishBlock([&](const speech::Utterance& u, bool stopped) {
    EXPECT_FALSE(stopped);
    finished.push_back(u.text);
  });
  synth->speakUtterance({"turn left", std::nullopt});
  synth->speakUtterance({"привет", speech::voiceWithLanguage("ru")});
  // Already true once something is queued; the main queue has not been pumped yet, so no finish
  // block has run.
  EXPECT_TRUE(synth->isSpeaking());
  ASSERT_TRUE(testsupport::waitFor([&] { return finished.size() == 2; }));
  EXPECT_FALSE(synth->isSpeaking());
  EXPECT_EQ(finished, (std::vector<std::string>{"turn left", "привет"}));
  auto spoken = speech::spokenUtterances();
  ASSERT_EQ(spoken.size(), 2u);
  // An utterance given no voice is recorded without a language.
  EXPECT_EQ(spoken[0].voiceLanguage, "");
  EXPECT_EQ(spoken[1].voiceLanguage, "ru");
  for (const auto& s : spoken) {
    EXPECT_GT(s.samples, 2205u) << s.text;  // at least a tenth of a second of sound
    EXPECT_FALSE(s.stopped);
  }
}

TEST(SpeechTest, PlaysThroughTheChosenOutputOnly) {
  auto synth = speech::SpeechSynthesizer::create();
  int finished = 0;
  // One synthesizer serves both cases, so the count runs on and each case waits for one more than
  // before.
  synth->setFinishBlock([&](const speech::Utterance&, bool) { ++finished; });
  struct Case {
    std::optional<std::string> device;
    bool played;
  };
  // ALSA's "null" device takes the samples and discards them.
  for (const Case& c : std::vector<Case>{{std::nullopt, false}, {"null", true}}) {
    SCOPED_TRACE(c.device.value_or("(nowhere)"));
    speech::clearSpokenUtterances();
    speech::setAudioOutput(c.device);
    const int before = finished;
    synth->speakUtterance({"keep right", {}});
    ASSERT_TRUE(testsupport::waitFor([&] { return finished == before + 1; }));
    auto spoken = speech::spokenUtterances();
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0].played, c.played);
    // Holds for both cases: without an output the sound is still produced and the finish block
    // still runs, but nothing is played.
    EXPECT_GT(spoken[0].samples, 2205u);
  }
  speech::setAudioOutput(std::nullopt);
}

TEST(SpeechTest, StopDropsWhatIsQueued) {
  speech::clearSpokenUtterances();
  auto synth = speech::SpeechSynthesizer::create();
  int finished = 0;
  synth->setFinishBlock([&](const speech::Utterance&, bool) { ++finished; });
  // No finish block can run between here and the stop, because the main queue is not pumped in
  // between.
  for (int i = 0; i < 5; ++i) synth->speakUtterance({"a rather long sentence to speak " + std::to_string(i), {}});
  // On a busy machine the first sentences may be spoken whole before the stop comes; what
  // the stop finds still queued or under way is dropped, never spoken after it.
  const bool wasSpeaking = synth->stopSpeakingImmediately();
  EXPECT_FALSE(synth->isSpeaking());
  EXPECT_FALSE(synth->stopSpeakingImmediately());
  // Dropped utterances are recorded too, marked as stopped, so all five turn up in the list.
  ASSERT_TRUE(testsupport::waitFor([] { return speech::spokenUtterances().size() == 5; }));
  // Gives a late finish block the chance to run, so that the zero checked next means something. It
  // covers sentences spoken whole before the stop as well.
  testsupport::runUntilIdle();
  EXPECT_EQ(finished, 0);  // a stopped synthesizer reports nothing of what it dropped
  // Once one entry is stopped, the rest must be. Spoken, stopped, stopped passes; stopped, spoken
  // fails. If all five were spoken in time, nothing is dropped and the stop must have returned
  // false.
  bool dropped = false;
  for (const auto& s : speech::spokenUtterances()) {
    if (dropped) {
      EXPECT_TRUE(s.stopped) << s.text << " spoken after the stop";
    }
    dropped = dropped || s.stopped;
  }
  EXPECT_EQ(dropped, wasSpeaking);
  // And it still speaks afterwards.
  synth->speakUtterance({"again", {}});
  ASSERT_TRUE(testsupport::waitFor([&] { return finished == 1; }));
}

TEST(SpeechTest, AudioSessionAndNotificationsAreRecorded) {
  auto& session = speech::AudioSession::sharedInstance();
  // The session is a single shared object; resetting it puts the counts of activations back to
  // zero for the checks below.
  session.reset();
  session.setCategory(speech::AudioCategory::Playback, true);
  session.setActive(true);
  EXPECT_TRUE(session.isActive());
  EXPECT_EQ(session.category(), speech::AudioCategory::Playback);
  EXPECT_TRUE(session.mixesWithOthers());
  session.setActive(false);
  EXPECT_FALSE(session.isActive());
  EXPECT_EQ(session.activations(), 1u);
  EXPECT_EQ(session.deactivations(), 1u);
  session.reset();

  auto& center = notify::NotificationCenter::current();
  center.reset();
  center.addRequest({"a", "first"});
  center.addRequest({"b", "second"});
  // Adding "a" again replaces the pending request and moves it to the end, leaving b, then a with
  // "third".
  center.addRequest({"a", "third"});
  ASSERT_EQ(center.pendingRequests().size(), 2u);
  EXPECT_EQ(center.pendingRequests()[1].body, "third");
  // An identifier that is not pending is passed over without disturbing the others.
  center.removePendingRequests({"a", "unknown"});
  ASSERT_EQ(center.pendingRequests().size(), 1u);
  EXPECT_EQ(center.pendingRequests()[0].identifier, "b");
  // The record of additions keeps all three, including the one replaced and the one removed.
  EXPECT_EQ(center.addedRequests().size(), 3u);
  center.reset();
}

}  // namespace
