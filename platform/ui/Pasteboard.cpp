/*
 * Keeps two process-wide stores, the shared pasteboard and the list of haptic requests, as
 * function-local statics built on first use. The impact and notification generators turn their
 * enum value into a word by array index and append it through HapticsLog::record.
 */
#include "platform/ui/Pasteboard.h"

namespace ui {

std::shared_ptr<Pasteboard> Pasteboard::generalPasteboard() {
  static const auto general = std::make_shared<Pasteboard>();
  return general;
}

void Pasteboard::setString(std::string string) {
  string_ = std::move(string);
  ++changeCount_;
}

namespace {

std::vector<std::string>& Entries() {
  static std::vector<std::string> entries;
  return entries;
}

}  // namespace

const std::vector<std::string>& HapticsLog::entries() { return Entries(); }
void HapticsLog::clear() { Entries().clear(); }
void HapticsLog::record(std::string entry) { Entries().push_back(std::move(entry)); }

void ImpactFeedbackGenerator::impactOccurred() {
  // The order must follow ImpactFeedbackStyle's values: Medium is 1 and gives "impact medium".
  static const char* const kNames[] = {"light", "medium", "heavy"};
  HapticsLog::record(std::string("impact ") + kNames[static_cast<int>(style_)]);
}

void NotificationFeedbackGenerator::notificationOccurred(NotificationFeedbackType type) {
  static const char* const kNames[] = {"success", "warning", "error"};
  HapticsLog::record(std::string("notification ") + kNames[static_cast<int>(type)]);
}

}  // namespace ui
