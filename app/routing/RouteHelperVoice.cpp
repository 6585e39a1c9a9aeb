// The voice side of RouteHelper: instruction texts, speech and the guidance
// notification shown while the application is in the background.
#include <cmath>
#include <cstdio>
#include <string_view>

#include "app/UDB/UserPath.h"
#include "app/base/Localization.h"
#include "app/base/String+NSStringExtras.h"
#include "app/routing/RouteHelper.h"
#include "app/settings/SettingsManager.h"
#include "base/UUID.h"
#include "mapview/LabelText.h"
#include "platform/dispatch/Queue.h"
#include "platform/notify/LocalNotifications.h"
#include "platform/ns/Locale.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/ui/Application.h"

using namespace std::string_view_literals;

namespace {

// The factor multiplies metres. stringForInstructionDistance chooses its rounding by the ending of
// the key and appends ".Singular" to it, so a key cannot be renamed on its own.
struct UnitRow {
  double factor;
  const char* key;
};

// The kind of unit a distance is spoken in, by the "DistanceUnit" setting.
UnitRow UnitFor(int32_t setting, double metres) {
  // Setting 0 changes unit at 1000 metres. The other settings share feet up to 152.4 metres, which
  // is 500 feet; beyond that 1 gives miles and the rest nautical miles.
  if (setting == 0)
    return metres < 1000 ? UnitRow{1, "Units.Distance.Metric.Meters"}
                         : UnitRow{0.001, "Units.Distance.Metric.Kilometers"};
  if (metres <= 152.4) return {3.280839895013124, "Units.Distance.US.Feet"};
  if (setting == 1) return {0.000621371192237334, "Units.Distance.US.Miles"};
  return {0.0005399568034557236, "Units.Distance.US.NauticalMiles"};
}

// Matched against lower-case text. The blank in front keeps the "st " of "west " from becoming a
// street, and a dotted form keeps its full stop.
constexpr std::pair<std::string_view, std::string_view> kSpokenAbbreviations[] = {
    {" expy.", " expressway."}, {" expy ", " expressway "}, {" ext.", " extension."}, {" ext ", " extension "},
    {" dr.", " drive."},        {" dr ", " drive "},        {" ave.", " avenue."},    {" ave ", " avenue "},
    {" st.", " street."},       {" st ", " street "},       {" rd.", " road."},       {" rd ", " road "},
    {" blvd.", " boulevard."},  {" blvd ", " boulevard "},  {" fwy.", " freeway."},   {" fwy ", " freeway "},
    {" hwy.", " highway."},     {" hwy ", " highway "},     {" n.", " north."},       {" n ", " north "},
    {" s.", " south."},         {" s ", " south "},         {" e.", " east."},        {" e ", " east "},
    {" w.", " west."},          {" w ", " west "},
};

std::string Lowercased(const std::string& text) { return ApplyTextCase(text, 2); }

// Every occurrence, each replacement's text left alone: an abbreviation shares its
// leading space with the one before, so matching restarts at the space it ends with.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size() - 1;
  }
}

// Turns "en_US" into "en-US", so that identifiers written either way can be compared.
std::string Dashed(std::string text) {
  for (char& c : text)
    if (c == '_') c = '-';
  return text;
}

// An inactive application counts as background here too; without an application object the answer
// is false.
bool IsBackground() {
  auto app = ui::Application::sharedApplication();
  return app && app->applicationState() != ui::ApplicationState::Active;
}

}  // namespace

RouteHelper::RouteHelper(Private) {
  // The block holds a raw this, so the destructor must remove the token. A weak pointer cannot be
  // had during construction, when no shared pointer owns the object yet.
  foregroundToken_ = ns::NotificationCenter::defaultCenter().addObserver(
      ui::ApplicationWillEnterForegroundNotification, nullptr,
      [this](const ns::Notification&) { applicationWillEnterForeground(); });
}

RouteHelper::~RouteHelper() { ns::NotificationCenter::defaultCenter().removeObserver(foregroundToken_); }

std::optional<std::string> RouteHelper::stringForInstructionDistance(double metres) {
  const UnitRow unit = UnitFor(SettingsManager::sharedManager()->distanceUnit(), metres);
  const double value = metres * unit.factor;
  const std::string key = unit.key;
  const bool larger = key.ends_with("Miles") || key.ends_with("Kilometers");
  if (larger && value < 1 && key.ends_with("Miles")) {
    // Less than a mile but more than 500 feet: in tenths, or the turn has no distance.
    const double tenths = std::round(value * 10);
    // 200 metres is 0.124 miles, 1 tenth, and gives "0.1". 1550 metres is 0.963 miles, which
    // rounds to 10 tenths and falls through to the whole-number path as a singular 1.
    if (tenths < 10) {
      char number[32];
      std::snprintf(number, sizeof number, "%.1f", tenths / 10);
      return std::string(number) + " " + LocalizedString(key);
    }
  }
  const long rounded = std::lround(value);
  // What rounds to zero has no distance text, and stringForInstruction then returns the bare
  // instruction.
  if (rounded <= 0) return std::nullopt;
  if (rounded == 1) return ns::format("%i %@", 1, LocalizedString(key + ".Singular"));
  return ns::format("%i %@", static_cast<int>(rounded), LocalizedString(key));
}

std::string RouteHelper::stringForInstruction(const RouteInstruction& instruction, unsigned metres) {
  const auto distance = stringForInstructionDistance(metres);
  if (!distance || instruction.movementType == 1) return instruction.text;
  // The sv suffix keeps the length, so the NUL between the two specifiers survives; a plain
  // pointer would end after the first. The distance is the first argument, the turn's text the
  // second.
  return stringWithArgString(LocalizedString("Route.Nav.VoiceGuidance.DistanceToTurn"), "%@\0%@"sv, *distance,
                             instruction.text);
}

std::string RouteHelper::spokenInstructionText(const std::string& text, const std::string& locale) {
  std::string spoken = Lowercased(text);
  // Abbreviations go before transliteration because the table is Latin: once "st." had become
  // Cyrillic, no entry would match it.
  for (const auto& [from, to] : kSpokenAbbreviations) ReplaceAll(spoken, from, to);
  if (Lowercased(locale).starts_with("ru")) return TransliterateLatinToCyrillic(spoken);
  return TransliterateToLatin(spoken);
}

void RouteHelper::alertInstructionText(const std::string& text) {
  if (!IsBackground()) return;
  auto& center = notify::NotificationCenter::current();
  if (lastNotificationIdentificationString_) center.removePendingRequests({*lastNotificationIdentificationString_});
  // The identifier is kept so that the next alert, or the return to the foreground, can withdraw
  // this notification.
  lastNotificationIdentificationString_ = UUID::Generate().ToString();
  center.addRequest({*lastNotificationIdentificationString_, text});
}

void RouteHelper::applicationWillEnterForeground() {
  if (!lastNotificationIdentificationString_) return;
  notify::NotificationCenter::current().removePendingRequests({*lastNotificationIdentificationString_});
  lastNotificationIdentificationString_.reset();
}

void RouteHelper::speakInstructionText(const std::string& text, const std::string& locale) {
  if (!SettingsManager::sharedManager()->voiceNav()) return;
  speakText(spokenInstructionText(text, locale), locale);
}

void RouteHelper::speakOffcourseMessage() {
  const std::string message = LocalizedString("Route.Nav.VoiceGuidance.Offcourse");
  // The empty locale leaves the voice unset. Without a synthesizer speakText drops the message,
  // while the notification below is still raised in the background.
  speakText(message, "");
  alertInstructionText(message);
}

void RouteHelper::speakText(const std::string& text, const std::string& locale) {
  // This state lasts from endVoiceSession until its delayed block marks the audio session
  // inactive. The text is tried again every 0.1 seconds, then spoken if a synthesizer exists by
  // that time and dropped if not.
  if (audioSessionActive_ && !synth_) {
    std::weak_ptr<RouteHelper> weak = weak_from_this();
    dispatch::after(0.1, dispatch::mainQueue(), [weak, text, locale] {
      if (auto self = weak.lock()) self->speakText(text, locale);
    });
    return;
  }
  speech::Utterance utterance{text, std::nullopt};
  if (locale.size() >= 3) {
    const std::string wanted = Dashed(locale);
    const std::string current = Dashed(ns::Locale::currentLocaleIdentifier());
    std::optional<speech::Voice> voice;
    // With "en_US" wanted and the user's locale "en_GB", the "en-GB" voice is tried first. A
    // different language, or no such voice, leads to the wanted locale's voice.
    if (current.starts_with(wanted.substr(0, 2))) voice = speech::voiceWithLanguage(current);
    if (!voice) voice = speech::voiceWithLanguage(wanted);
    utterance.voice = std::move(voice);
  }
  if (synth_) synth_->speakUtterance(std::move(utterance));
}

void RouteHelper::startVoiceSession() {
  if (!SettingsManager::sharedManager()->voiceNav()) return;
  // A session that is still closing is waited out, so the new one is set up only after the old one
  // was made inactive.
  if (audioSessionActive_ && !synth_) {
    std::weak_ptr<RouteHelper> weak = weak_from_this();
    dispatch::after(0.1, dispatch::mainQueue(), [weak] {
      if (auto self = weak.lock()) self->startVoiceSession();
    });
    return;
  }
  auto& session = speech::AudioSession::sharedInstance();
  session.setCategory(speech::AudioCategory::Playback, true);
  session.setActive(true);
  synth_ = speech::SpeechSynthesizer::create();
  audioSessionActive_ = true;
}

void RouteHelper::endVoiceSession() {
  if (!SettingsManager::sharedManager()->voiceNav()) return;
  if (synth_ && synth_->isSpeaking()) synth_->stopSpeakingImmediately();
  synth_.reset();
  std::weak_ptr<RouteHelper> weak = weak_from_this();
  // During this second audioSessionActive_ is true without a synthesizer, which is what speakText
  // and startVoiceSession wait on. Two calls leave two blocks; if a new session opens between
  // them, the later block finds synth_ set and returns.
  dispatch::after(1.0, dispatch::mainQueue(), [weak] {
    auto self = weak.lock();
    // A session reopened meanwhile keeps its audio session.
    if (!self || self->synth_) return;
    speech::AudioSession::sharedInstance().setActive(false);
    self->audioSessionActive_ = false;
  });
}
