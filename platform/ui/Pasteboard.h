// The general pasteboard (strings only) and the haptic feedback generators, which do
// nothing on this platform but record what the application asked for, so tests can
// read it.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Pasteboard {
 public:
  static std::shared_ptr<Pasteboard> generalPasteboard();
  // Empty when it holds no string.
  std::optional<std::string> string() const { return string_; }
  void setString(std::string string);
  bool hasStrings() const { return string_.has_value(); }
  // Goes up with every change.
  int64_t changeCount() const { return changeCount_; }

 private:
  std::optional<std::string> string_;
  int64_t changeCount_ = 0;
};

// What the feedback generators were asked, in order ("selection", "impact medium",
// "notification success").
class HapticsLog {
 public:
  static const std::vector<std::string>& entries();
  static void clear();
  static void record(std::string entry);
};

enum class ImpactFeedbackStyle { Light = 0, Medium = 1, Heavy = 2 };
enum class NotificationFeedbackType { Success = 0, Warning = 1, Error = 2 };

class FeedbackGenerator {
 public:
  virtual ~FeedbackGenerator() = default;
  void prepare() { HapticsLog::record("prepare"); }
};

class SelectionFeedbackGenerator : public FeedbackGenerator {
 public:
  void selectionChanged() { HapticsLog::record("selection"); }
};

class ImpactFeedbackGenerator : public FeedbackGenerator {
 public:
  explicit ImpactFeedbackGenerator(ImpactFeedbackStyle style = ImpactFeedbackStyle::Medium) : style_(style) {}
  void impactOccurred();

 private:
  ImpactFeedbackStyle style_;
};

class NotificationFeedbackGenerator : public FeedbackGenerator {
 public:
  void notificationOccurred(NotificationFeedbackType type);
};

}  // namespace ui
