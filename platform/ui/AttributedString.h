// Text with attributes over its ranges: a font and a foreground colour, either of which
// may be absent (the label's own then applies). The text is UTF-8; lengths, indexes and
// ranges are UTF-16 positions, as the platform counts them.
//
// The text is kept as runs: consecutive pieces with equal attributes are one run, so
// appending "12" and "5" in the same attributes gives one run "125".
//
// Thread safety: a value; one object may be read from several threads, written by one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ns/String.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace ui {

struct TextAttributes {
  std::shared_ptr<const Font> font;
  std::shared_ptr<const Color> foregroundColor;

  // Equal fonts and equal colours (compared by value), or both absent.
  bool operator==(const TextAttributes& other) const;
};

class AttributedString {
 public:
  struct Run {
    std::string text;
    TextAttributes attributes;
  };

  AttributedString() = default;
  explicit AttributedString(std::string_view text, TextAttributes attributes = {});

  // The plain text.
  std::string string() const;
  size_t length() const { return length_; }
  bool empty() const { return runs_.empty(); }
  const std::vector<Run>& runs() const { return runs_; }

  void appendAttributedString(const AttributedString& other);
  void appendString(std::string_view text, const TextAttributes& attributes = {});

  // The attributes of the character at index and, when effectiveRange is given, the range
  // of its run; no attributes and a not-found range at or past the end.
  TextAttributes attributesAtIndexEffectiveRange(size_t index, ns::Range* effectiveRange) const;

  // Same text in the same runs.
  bool operator==(const AttributedString& other) const;

 private:
  std::vector<Run> runs_;
  size_t length_ = 0;
};

}  // namespace ui
