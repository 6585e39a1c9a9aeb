/*
 * Exercises turn guidance from wording to output: how distances and instructions are phrased, when
 * a notification is posted, and how speech depends on an open audio session. The text tests call
 * static functions of RouteHelper and compare the strings that come back. The other tests drive
 * the shared helper, then read what the notification centre, the audio session and the list of
 * spoken utterances recorded. All of these are process-wide, so the fixture resets them around a
 * test. The speech test runs on a virtual clock because a session closes with a delay.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/UDB/UserPath.h"
#include "app/routing/RouteHelper.h"
#include "app/settings/SettingsManager.h"
#include "platform/notify/LocalNotifications.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/ui/Application.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

class VoiceGuidanceTest : public testing::Test {
 protected:
  VoiceGuidanceTest() {
    SettingsManager::resetSharedManager();
    RouteHelper::resetSharedHelper();
    notify::NotificationCenter::current().reset();
    speech::AudioSession::sharedInstance().reset();
    speech::clearSpokenUtterances();
  }
  ~VoiceGuidanceTest() override {
    // Work still waiting on the main queue runs first, while the application and the singletons it
    // may use are in place; reset earlier, it could recreate or alter state that the next test
    // starts from.
    testsupport::runUntilIdle();
    ui::Application::setSharedApplication(nullptr);
    RouteHelper::resetSharedHelper();
    SettingsManager::resetSharedManager();
    notify::NotificationCenter::current().reset();
    speech::AudioSession::sharedInstance().reset();
  }
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
};

// The rows sit on both sides of the switching points. Metres give way to kilometres at 1000, and
// 1499 and 1500 show rounding to the nearest whole. 152.4 metres is exactly 500 feet, the last
// distance told in feet; 152.5 is 0.095 miles and reads as 0.1. A distance that rounds to zero in
// the small unit has no text, and unit 7 is worded like unit 2.
TEST_F(VoiceGuidanceTest, DistanceTextsInEveryUnit) {
  struct Row {
    int32_t unit;
    double metres;
    const char* text;  // nullptr: no distance text
  } rows[] = {
      {0, 0.4, nullptr},
      {0, 1, "1 meter"},
      {0, 999, "999 meters"},
      {0, 1000, "1 kilometer"},
      {0, 1499, "1 kilometer"},
      {0, 1500, "2 kilometers"},
      {1, 0.1, nullptr},
      {1, 152.4, "500 feet"},
      {1, 0.3048, "1 foot"},
      // Below one mile the miles get a decimal instead of rounding to nothing.
      {1, 152.5, "0.1 miles"},
      {1, 482.8, "0.3 miles"},
      {1, 804, "0.5 miles"},
      {1, 1580, "1 mile"},
      {1, 3300, "2 miles"},
      {2, 152.4, "500 feet"},
      {2, 300, "0.2 nautical miles"},
      {2, 925, "0.5 nautical miles"},
      {2, 1852, "1 nautical mile"},
      {2, 5000, "3 nautical miles"},
      {7, 600, "0.3 nautical miles"},
  };
  for (const Row& row : rows) {
    SettingsManager::sharedManager()->setDistanceUnit(row.unit);
    auto text = RouteHelper::stringForInstructionDistance(row.metres);
    if (row.text)
      EXPECT_EQ(text, row.text) << row.unit << " " << row.metres;
    else
      EXPECT_FALSE(text) << row.unit << " " << row.metres << " " << text.value_or("");
  }
}

TEST_F(VoiceGuidanceTest, InstructionTexts) {
  SettingsManager::sharedManager()->setDistanceUnit(1);
  RouteInstruction turn{3, 2, "Turn left onto Main St.", 0, 0};
  // 300 metres is 0.186 miles, hence 0.2. A distance of 0 has no text of its own, so the whole "In
  // ..." prefix drops out instead of reading "In 0 feet".
  EXPECT_EQ(RouteHelper::stringForInstruction(turn, 300), "In 0.2 miles, Turn left onto Main St.");
  EXPECT_EQ(RouteHelper::stringForInstruction(turn, 0), "Turn left onto Main St.");
  RouteInstruction start{0, 1, "Head north", 0, 0};
  // This instruction stays without a prefix even at 3000 metres; besides the text it differs from
  // the turn in its first two fields.
  EXPECT_EQ(RouteHelper::stringForInstruction(start, 3000), "Head north");

  EXPECT_EQ(RouteHelper::spokenInstructionText("Turn left onto Main St. N Ave.", "en"),
            "turn left onto main street. north avenue.");
  // Hwy is expanded without a full stop because more text follows, while a bare Blvd or St at the
  // very end stays as it is.
  EXPECT_EQ(RouteHelper::spokenInstructionText("Keep right on Hwy 7 onto E Blvd", "en_US"),
            "keep right on highway 7 onto east blvd");
  EXPECT_EQ(RouteHelper::spokenInstructionText("Drive on Main St", "en"), "drive on main st");
  // The language also picks the script: Cyrillic becomes Latin for German, and Latin becomes
  // Cyrillic for Russian, whatever the case of the code or its region suffix.
  EXPECT_EQ(RouteHelper::spokenInstructionText("Москва", "de"), "moskva");
  EXPECT_EQ(RouteHelper::spokenInstructionText("Moskva", "RU_ru"), "москва");
}

TEST_F(VoiceGuidanceTest, NotificationsOnlyInTheBackgroundAndOnlyTheNewest) {
  auto app = std::make_shared<ui::Application>();
  ui::Application::setSharedApplication(app);
  app->finishLaunching({});
  app->enterForeground();
  auto helper = RouteHelper::sharedHelper();
  auto& center = notify::NotificationCenter::current();
  helper->alertInstructionText("in front");
  EXPECT_TRUE(center.addedRequests().empty());

  app->enterBackground();
  helper->alertInstructionText("first");
  helper->alertInstructionText("second");
  // Both alerts were added, but the second took the place of the first, so one is left pending.
  ASSERT_EQ(center.pendingRequests().size(), 1u);
  EXPECT_EQ(center.pendingRequests()[0].body, "second");
  EXPECT_EQ(center.addedRequests().size(), 2u);

  app->enterForeground();
  EXPECT_TRUE(center.pendingRequests().empty());
}

TEST_F(VoiceGuidanceTest, SpeechGoesThroughTheOpenSession) {
  testsupport::VirtualClock clock;
  auto settings = SettingsManager::sharedManager();
  auto helper = RouteHelper::sharedHelper();
  settings->setVoiceNav(false);
  helper->startVoiceSession();
  EXPECT_FALSE(helper->synthesizer());

  settings->setVoiceNav(true);
  helper->startVoiceSession();
  ASSERT_TRUE(helper->synthesizer());
  auto& session = speech::AudioSession::sharedInstance();
  EXPECT_TRUE(session.isActive());
  EXPECT_EQ(session.category(), speech::AudioCategory::Playback);
  EXPECT_TRUE(session.mixesWithOthers());

  helper->speakInstructionText("Turn right onto Oak Rd. now", "en_GB");
  ASSERT_TRUE(testsupport::waitFor([] { return speech::spokenUtterances().size() == 1; }));
  auto spoken = speech::spokenUtterances()[0];
  EXPECT_EQ(spoken.text, "turn right onto oak road. now");
  // The language code reaches the voice in lower case with a hyphen, although it was given as
  // en_GB.
  EXPECT_EQ(spoken.voiceLanguage, "en-gb");
  EXPECT_GT(spoken.samples, 0u);

  // Off course is spoken with the setting off, as long as a session is open.
  settings->setVoiceNav(false);
  helper->speakOffcourseMessage();
  ASSERT_TRUE(testsupport::waitFor([] { return speech::spokenUtterances().size() == 2; }));
  EXPECT_EQ(speech::spokenUtterances()[1].text, "You are off course.");
  settings->setVoiceNav(true);

  // Closing, then reopening within the second: the new session waits for the old one.
  helper->endVoiceSession();
  // The synthesizer goes at once, but the audio session stays active until the delayed close has
  // run.
  EXPECT_FALSE(helper->synthesizer());
  EXPECT_TRUE(helper->isAudioSessionActive());
  helper->speakText("while closing", "");
  helper->startVoiceSession();
  EXPECT_FALSE(helper->synthesizer());
  testsupport::runFor(0.5);
  EXPECT_FALSE(helper->synthesizer());
  EXPECT_EQ(session.deactivations(), 0u);
  // Now 1.1 seconds after closing: the old session has been deactivated once, and the start that
  // was waiting has activated a second one.
  testsupport::runFor(0.6);
  ASSERT_TRUE(helper->synthesizer());
  EXPECT_EQ(session.deactivations(), 1u);
  EXPECT_EQ(session.activations(), 2u);
  EXPECT_TRUE(session.isActive());
  testsupport::runFor(0.2);

  helper->endVoiceSession();
  testsupport::runFor(1.1);
  EXPECT_FALSE(helper->isAudioSessionActive());
  EXPECT_FALSE(session.isActive());
}

}  // namespace
