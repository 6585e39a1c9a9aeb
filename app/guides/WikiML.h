// Turns the wiki mark-up of a travel-guide or encyclopedia article into the HTML page a
// web view shows: one fixed sequence of text rewriting rules (mostly regular-expression
// replacements), then the page frame, the attribution footer and the contents index.
//
// Thread safety: every operation may be called from any thread; the compiled patterns
// are shared by all conversions, behind a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace guides {

struct WikiMLOptions {
  bool introOnly = false;       // only the text before the first heading, no footer
  bool encyclopedia = false;    // encyclopedia article instead of travel-guide article
  uint32_t textSize = 16;       // page font size in CSS pixels
  std::string language = "en";  // language of the travel wiki's source link
};

class WikiML {
 public:
  // Answers true when the caller no longer wants the result.
  using CancelBlock = std::function<bool()>;

  // Rewrites text in place into the complete page. title names the article for the
  // footer's source link (may be null when no footer is written). index, when given,
  // receives the contents entries (level digit followed by the heading text); anchors,
  // when given with it, receives row for row the anchor each entry jumps to ("Intro"
  // first): equal headings have equal entries but anchors of their own ("_2", "_3"...).
  // Returns false for a null text, when cancelBlock answers true at a checkpoint, or when
  // a regular expression runs out of its time limit; text is then of no use and index
  // and anchors are untouched.
  static bool stringToHTML(std::string* text, const std::string* title, const WikiMLOptions& options,
                           const CancelBlock& cancelBlock, std::vector<std::string>* index,
                           std::vector<std::string>* anchors = nullptr);

  // The listing-tag rewriting for one tag name (matched as a prefix, case-sensitive).
  static void transformListingTagInString(std::string& text, const std::string& tag);

  // Measurement for developers: when set, every rule of conversions on this thread reports
  // its pattern and the seconds it took. Null stops it.
  using RuleTimer = std::function<void(const std::string& pattern, double seconds)>;
  static void setRuleTimerForThisThread(RuleTimer timer);

  // The picture a flag falls back to when the country's own is not among the resources:
  // the grey flag "xx" ("xx@2x.png").
  static constexpr const char* kNoFlagImage = "xx";

  // The ICU work-step limit of every single match operation (about a millisecond each).
  static constexpr int32_t kRegexTimeLimit = 2000;
};

}  // namespace guides
