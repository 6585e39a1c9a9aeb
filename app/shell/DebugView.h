// A strip for development that shows numbered messages side by side, so that several
// places in the code can each keep one message current ("fps 58", "tiles 12"). Used by
// no screen; a developer adds one where needed.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class DebugView : public ui::View {
 public:
  static std::shared_ptr<DebugView> create(ui::Rect frame = {});
  std::string className() const override { return "DebugView"; }

  // No width of its own, 20 points high.
  ui::Size intrinsicContentSize() const override;

  // Stores the message at the index, with empty messages before it where none were
  // given, and shows all messages joined by two spaces.
  void showMessageForIndex(const std::string& message, uint64_t index);
  // Forgets the messages; the label keeps its text until the next message.
  void clearMessages();

  const std::shared_ptr<ui::Label>& label() const { return label_; }
  const std::vector<std::string>& messages() const { return messages_; }

 protected:
  DebugView() = default;
  friend class ui::View;
  void initialize() override;

 private:
  std::shared_ptr<ui::Label> label_;
  std::vector<std::string> messages_;
};
