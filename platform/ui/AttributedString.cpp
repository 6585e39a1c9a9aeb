/*
 * Builds text as a list of runs and answers questions by walking it. Appending keeps two rules the
 * rest relies on: no run is empty, and neighbouring runs differ in attributes.
 */
#include "platform/ui/AttributedString.h"

namespace ui {
namespace {

template <class T>
bool SameValue(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
  // Also covers both being null; one null against a value is unequal.
  if (a == b) return true;
  return a && b && *a == *b;
}

}  // namespace

bool TextAttributes::operator==(const TextAttributes& other) const {
  return SameValue(font, other.font) && SameValue(foregroundColor, other.foregroundColor);
}

AttributedString::AttributedString(std::string_view text, TextAttributes attributes) { appendString(text, attributes); }

std::string AttributedString::string() const {
  std::string text;
  for (const Run& run : runs_) text += run.text;
  return text;
}

void AttributedString::appendString(std::string_view text, const TextAttributes& attributes) {
  // An empty run would make empty() report false for a string without text.
  if (text.empty()) return;
  if (!runs_.empty() && runs_.back().attributes == attributes) {
    runs_.back().text += text;
  } else {
    runs_.push_back({std::string(text), attributes});
  }
  // Counts UTF-16 units, not bytes: "é" adds 1, though it takes two bytes in UTF-8.
  length_ += ns::utf16Length(text);
}

void AttributedString::appendAttributedString(const AttributedString& other) {
  // Copies first: other may be this string.
  const std::vector<Run> runs = other.runs_;
  for (const Run& run : runs) appendString(run.text, run.attributes);
}

TextAttributes AttributedString::attributesAtIndexEffectiveRange(size_t index, ns::Range* effectiveRange) const {
  size_t start = 0;
  for (const Run& run : runs_) {
    const size_t length = ns::utf16Length(run.text);
    // With runs "12" and "abc", index 3 passes the first run (start becomes 2) and falls in the
    // second, as 3 < 5, giving the range {2, 3}.
    if (index < start + length) {
      if (effectiveRange) *effectiveRange = {start, length};
      return run.attributes;
    }
    start += length;
  }
  if (effectiveRange) *effectiveRange = {};
  return {};
}

// Comparing run by run is enough because appending merges equal neighbours, so how the text was
// pieced together does not matter.
bool AttributedString::operator==(const AttributedString& other) const {
  if (runs_.size() != other.runs_.size()) return false;
  for (size_t i = 0; i < runs_.size(); ++i)
    if (runs_[i].text != other.runs_[i].text || !(runs_[i].attributes == other.runs_[i].attributes)) return false;
  return true;
}

}  // namespace ui
