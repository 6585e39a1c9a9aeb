/*
 * Builds constraints and installs them on views; no solving happens here. Constraints come from
 * direct creation, from anchors or from a visual format string, and all three routes end in
 * LayoutConstraint::create. A new constraint is inactive: setActive finds the view that will hold
 * it, and that view then shares ownership of it. Changing the constant or priority of an installed
 * constraint tells the holding view, so that layout runs again. Format strings are stripped of
 * whitespace, read by a one-pass parser, and give either the whole set of constraints or none.
 */
#include "platform/ui/LayoutConstraint.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "platform/ns/Log.h"

namespace ui {

// ---- guides and items

Rect LayoutGuide::layoutFrame() const {
  // A guide without an owner has an empty frame instead of failing.
  if (!owner_) return {};
  // The insets are read from the owner on every call and not cached, so the result follows later
  // changes to its margins, safe area or bounds.
  const EdgeInsets insets = kind_ == Kind::Margins ? owner_->layoutMargins() : owner_->safeAreaInsets();
  return EdgeInsetsInsetRect(owner_->bounds(), insets);
}

// weak_from_this yields an empty pointer unless a shared_ptr already holds the guide, so a guide
// must be shared before its anchors name anything. The anchor does not keep the guide alive.
#define UI_GUIDE_ANCHOR(name, attribute)                                               \
  LayoutAnchor LayoutGuide::name() {                                                   \
    return LayoutAnchor(LayoutItem{{}, weak_from_this()}, LayoutAttribute::attribute); \
  }
UI_GUIDE_ANCHOR(leadingAnchor, Leading)
UI_GUIDE_ANCHOR(trailingAnchor, Trailing)
UI_GUIDE_ANCHOR(leftAnchor, Left)
UI_GUIDE_ANCHOR(rightAnchor, Right)
UI_GUIDE_ANCHOR(topAnchor, Top)
UI_GUIDE_ANCHOR(bottomAnchor, Bottom)
UI_GUIDE_ANCHOR(widthAnchor, Width)
UI_GUIDE_ANCHOR(heightAnchor, Height)
UI_GUIDE_ANCHOR(centerXAnchor, CenterX)
UI_GUIDE_ANCHOR(centerYAnchor, CenterY)
#undef UI_GUIDE_ANCHOR

#define UI_VIEW_ANCHOR(name, attribute) \
  LayoutAnchor View::name() { return LayoutAnchor(LayoutItem{weak_from_this(), {}}, LayoutAttribute::attribute); }
UI_VIEW_ANCHOR(leadingAnchor, Leading)
UI_VIEW_ANCHOR(trailingAnchor, Trailing)
UI_VIEW_ANCHOR(leftAnchor, Left)
UI_VIEW_ANCHOR(rightAnchor, Right)
UI_VIEW_ANCHOR(topAnchor, Top)
UI_VIEW_ANCHOR(bottomAnchor, Bottom)
UI_VIEW_ANCHOR(widthAnchor, Width)
UI_VIEW_ANCHOR(heightAnchor, Height)
UI_VIEW_ANCHOR(centerXAnchor, CenterX)
UI_VIEW_ANCHOR(centerYAnchor, CenterY)
UI_VIEW_ANCHOR(firstBaselineAnchor, FirstBaseline)
UI_VIEW_ANCHOR(lastBaselineAnchor, LastBaseline)
#undef UI_VIEW_ANCHOR

View* LayoutItem::owner() const {
  // The view wins if both are set. The lock ends on return, so the raw pointer is valid only as
  // long as something else holds the view.
  if (auto v = view.lock()) return v.get();
  if (auto g = guide.lock()) return g->owningView();
  return nullptr;
}

// Compares what the weak pointers lead to now, so two items whose targets have both gone compare
// equal, and equal to a null item as well.
bool LayoutItem::operator==(const LayoutItem& other) const {
  return view.lock() == other.view.lock() && guide.lock() == other.guide.lock();
}

// ---- constraints

std::shared_ptr<LayoutConstraint> LayoutConstraint::create(LayoutItem item1, LayoutAttribute attribute1,
                                                           LayoutRelation relation, LayoutItem item2,
                                                           LayoutAttribute attribute2, double multiplier,
                                                           double constant) {
  // The constructor is private, which rules out make_shared. The object must still be held by a
  // shared_ptr, because setActive calls shared_from_this.
  std::shared_ptr<LayoutConstraint> c(new LayoutConstraint);
  c->item1_ = std::move(item1);
  c->attribute1_ = attribute1;
  c->relation_ = relation;
  c->item2_ = std::move(item2);
  // Without a second item the second attribute is cleared, so later code can tell the constant
  // form by the attribute alone. This is decided once: if the second item dies afterwards, the
  // attribute stays and the engine skips the constraint as one whose item went away.
  c->attribute2_ = c->item2_.isNull() ? LayoutAttribute::NotAnAttribute : attribute2;
  c->multiplier_ = multiplier;
  c->constant_ = constant;
  return c;
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithItem(
    const std::shared_ptr<View>& view1, LayoutAttribute attribute1, LayoutRelation relation,
    const std::shared_ptr<View>& view2, LayoutAttribute attribute2, double multiplier, double constant) {
  return create(LayoutItem{view1, {}}, attribute1, relation, LayoutItem{view2, {}}, attribute2, multiplier, constant);
}

void LayoutConstraint::setConstant(double constant) {
  constant_ = constant;
  // Only an installed constraint has an owner; on an inactive one the new value is just stored.
  if (owner_) owner_->constraintsChanged();
}

void LayoutConstraint::setPriority(float priority) {
  // Out-of-range priorities are pulled to the nearest limit: 0 becomes 1 and 1200 becomes 1000,
  // which is required.
  priority_ = std::clamp(priority, 1.0f, 1000.0f);
  if (owner_) owner_->constraintsChanged();
}

void LayoutConstraint::setActive(bool active) {
  // Besides avoiding duplicate work, this guarantees that owner_ is set when the removal below
  // uses it.
  if (active == isActive()) return;
  if (!active) {
    // The view's reference may be the last one, in which case this object is destroyed during the
    // call. No member may be touched after it.
    owner_->removeConstraint(this);
    return;
  }
  // The nearest common ancestor of the items (a single item's view itself).
  View* a = item1_.owner();
  View* b = item2_.owner();
  // With one live item its view is the target. With both, the loop below replaces this choice.
  View* target = a ? a : b;
  if (a && b) {
    target = nullptr;
    // Climbs from the first item's view and stops at the first view that also contains the second.
    // For a label and an icon that are siblings in a card, the label fails the test and the card
    // is chosen.
    for (View* v = a; v && !target; v = v->superview().get()) {
      if (b->isDescendantOfView(v)) target = v;
    }
  }
  // Reached when both items are gone or their views sit in separate trees. The constraint stays
  // inactive, so views must be put into the hierarchy before activation.
  if (!target) {
    ns::log("Unable to activate constraint with items that have no common ancestor: %@", description());
    return;
  }
  // addConstraint sets owner_, which is what makes isActive true.
  target->addConstraint(shared_from_this());
}

void LayoutConstraint::activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  // The constraints are handled one by one, so one that cannot be activated is logged and the rest
  // still go ahead.
  for (const auto& c : constraints) c->setActive(true);
}

void LayoutConstraint::deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& c : constraints) c->setActive(false);
}

namespace {

const char* AttributeName(LayoutAttribute a) {
  // Indexed by the enum's numeric value, so the order must match LayoutAttribute from 0 to 20. A
  // new attribute needs its name at the same position.
  static const char* const names[] = {"notAnAttribute",
                                      "left",
                                      "right",
                                      "top",
                                      "bottom",
                                      "leading",
                                      "trailing",
                                      "width",
                                      "height",
                                      "centerX",
                                      "centerY",
                                      "lastBaseline",
                                      "firstBaseline",
                                      "leftMargin",
                                      "rightMargin",
                                      "topMargin",
                                      "bottomMargin",
                                      "leadingMargin",
                                      "trailingMargin",
                                      "centerXWithinMargins",
                                      "centerYWithinMargins"};
  return names[static_cast<int>(a)];
}

std::string ItemName(const LayoutItem& item) {
  // A tag of 0 counts as unset: a view of class Label prints as "Label", or as "Label#7" with tag
  // 7.
  if (auto v = item.view.lock()) return v->className() + (v->tag() ? "#" + std::to_string(v->tag()) : "");
  if (auto g = item.guide.lock()) return g->kind() == LayoutGuide::Kind::Margins ? "marginsGuide" : "safeAreaGuide";
  return "nil";
}

std::string Number(double v) {
  // Stream formatting drops trailing zeros, so 8 prints as "8" where std::to_string would give
  // "8.000000".
  std::ostringstream out;
  out << v;
  return out.str();
}

}  // namespace

std::string LayoutConstraint::description() const {
  std::string s = ItemName(item1_) + "." + AttributeName(attribute1_);
  s += relation_ == LayoutRelation::Equal ? " == " : relation_ == LayoutRelation::LessThanOrEqual ? " <= " : " >= ";
  // Tests the attribute and not the item, so a constraint whose second item has died still shows
  // its full form, with "nil" as the item.
  if (attribute2_ != LayoutAttribute::NotAnAttribute) {
    if (multiplier_ != 1) s += Number(multiplier_) + " × ";
    s += ItemName(item2_) + "." + AttributeName(attribute2_);
    // The sign moves into the operator: a constant of -8 prints as " - 8".
    if (constant_ != 0) s += (constant_ < 0 ? " - " : " + ") + Number(std::abs(constant_));
  } else {
    // The constant form leaves out the multiplier, which has no effect there, as in "Label.width
    // >= 44".
    s += Number(constant_);
  }
  if (priority_ < 1000) s += " @" + Number(priority_);
  return s;
}

// ---- anchors

std::shared_ptr<LayoutConstraint> LayoutAnchor::make(LayoutRelation relation, const LayoutAnchor* other,
                                                     double multiplier, double constant) const {
  // A null other gives the constant form: create receives a null second item and no attribute.
  return LayoutConstraint::create(item_, attribute_, relation, other ? other->item_ : LayoutItem{},
                                  other ? other->attribute_ : LayoutAttribute::NotAnAttribute, multiplier, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToAnchor(const LayoutAnchor& a, double c) const {
  return make(LayoutRelation::Equal, &a, 1, c);
}
// This anchor is the left side of the relation, so the result says this >= a + c. Called on a
// lower view's top with the upper view's bottom and c = 8, it keeps at least 8 points between
// them.
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintGreaterThanOrEqualToAnchor(const LayoutAnchor& a,
                                                                                     double c) const {
  return make(LayoutRelation::GreaterThanOrEqual, &a, 1, c);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintLessThanOrEqualToAnchor(const LayoutAnchor& a,
                                                                                  double c) const {
  return make(LayoutRelation::LessThanOrEqual, &a, 1, c);
}
// The multiplier scales the other anchor but not the constant: with m = 0.5, c = 8 and an anchor
// value of 200, the result is 108.
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToAnchorMultiplier(const LayoutAnchor& a, double m,
                                                                                  double c) const {
  return make(LayoutRelation::Equal, &a, m, c);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToConstant(double c) const {
  return make(LayoutRelation::Equal, nullptr, 0, c);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintGreaterThanOrEqualToConstant(double c) const {
  return make(LayoutRelation::GreaterThanOrEqual, nullptr, 0, c);
}
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintLessThanOrEqualToConstant(double c) const {
  return make(LayoutRelation::LessThanOrEqual, nullptr, 0, c);
}

// ---- the visual format

namespace {

// One condition from a size list or a connection. ">=20@750" becomes GreaterThanOrEqual, 20 and
// 750; a bare "20" keeps the defaults, equal and required.
struct Predicate {
  LayoutRelation relation = LayoutRelation::Equal;
  double constant = 0;
  std::string view;  // a view named instead of a constant
  float priority = LayoutPriorityRequired;
};

// Recursive-descent parser that moves one cursor, pos_, left to right over a string already free
// of whitespace. An instance serves one parse call, since neither the cursor nor the direction is
// reset.
class FormatParser {
 public:
  FormatParser(const std::string& format, const std::map<std::string, double>& metrics,
               const std::map<std::string, std::shared_ptr<View>>& views)
      : s_(format), metrics_(metrics), views_(views) {}

  // A connection is read before it is known what follows it, so it waits in pending until the next
  // view or "|" is found. "H:|-[a]-8-[b]|" gives a.leading == superview.leading + 20, b.leading ==
  // a.trailing + 8 and superview.trailing == b.trailing.
  std::vector<std::shared_ptr<LayoutConstraint>> parse(uint32_t options) {
    std::vector<std::shared_ptr<LayoutConstraint>> out;
    // A format without a prefix is horizontal.
    if (s_.rfind("H:", 0) == 0) {
      pos_ = 2;
    } else if (s_.rfind("V:", 0) == 0) {
      vertical_ = true;
      pos_ = 2;
    }
    const LayoutAttribute leading = vertical_ ? LayoutAttribute::Top : LayoutAttribute::Leading;
    const LayoutAttribute trailing = vertical_ ? LayoutAttribute::Bottom : LayoutAttribute::Trailing;
    const LayoutAttribute size = vertical_ ? LayoutAttribute::Height : LayoutAttribute::Width;

    bool superviewFirst = false;
    if (peek() == '|') {
      ++pos_;
      superviewFirst = true;
    }
    std::shared_ptr<View> previous;
    std::vector<std::shared_ptr<View>> chain;
    std::vector<Predicate> pending;  // the connection before the next view or "|"
    bool havePending = false;
    if (superviewFirst) havePending = readConnection(&pending, true);
    for (;;) {
      if (peek() != '[') fail("a view in brackets");
      ++pos_;
      const std::string name = identifier();
      auto view = lookUpView(name);
      if (peek() == '(') {
        for (const Predicate& p : predicateList()) {
          if (!p.view.empty()) {
            // A named view is compared on the same dimension, so "[a(==b)]" equates heights after
            // "V:" and widths otherwise.
            auto other = lookUpView(p.view);
            add(out, view, size, p.relation, other, size, p.constant, p.priority);
          } else {
            add(out, view, size, p.relation, nullptr, LayoutAttribute::NotAnAttribute, p.constant, p.priority);
          }
        }
      }
      if (peek() != ']') fail("']'");
      ++pos_;
      if (chain.empty() && superviewFirst) {
        // The format never names the superview, so it is taken from the view next to the "|". That
        // view must already have been added to one.
        auto superview = view->superview();
        if (!superview) fail("a superview for '|'");
        for (Predicate p : connectionOrDefault(pending, havePending, true)) {
          add(out, view, leading, p.relation, superview, leading, p.constant, p.priority);
        }
      } else if (previous) {
        for (Predicate p : connectionOrDefault(pending, havePending, false)) {
          add(out, view, leading, p.relation, previous, trailing, p.constant, p.priority);
        }
      }
      chain.push_back(view);
      previous = view;
      pending.clear();
      havePending = readConnection(&pending, false);
      if (peek() == '|') {
        ++pos_;
        auto superview = view->superview();
        if (!superview) fail("a superview for '|'");
        for (Predicate p : connectionOrDefault(pending, havePending, true)) {
          // The superview goes first so that distances count inwards as positive: "[a]->=10-|"
          // becomes superview.trailing >= a.trailing + 10. With the items the other way round,
          // both the relation and the sign would have to flip.
          add(out, superview, trailing, p.relation, view, trailing, p.constant, p.priority);
        }
        break;
      }
      if (pos_ >= s_.size()) {
        // Catches formats such as "[a]-8-", where the connection leads nowhere.
        if (havePending) fail("a view or '|' after the connection");
        break;
      }
    }
    // After a closing "|" nothing more may follow.
    if (pos_ != s_.size()) fail("the end of the format");
    // Align-all options: each view's attribute equals the first one's.
    for (int bit = 1; bit <= 12; ++bit) {
      // The bit number is the attribute's enum value, so bit 3 aligns Top (3). Bits outside 1 to
      // 12 are ignored, and a single view has nothing to align with.
      if (!(options & (1u << bit)) || chain.size() < 2) continue;
      for (size_t i = 1; i < chain.size(); ++i) {
        add(out, chain[i], static_cast<LayoutAttribute>(bit), LayoutRelation::Equal, chain[0],
            static_cast<LayoutAttribute>(bit), 0, LayoutPriorityRequired);
      }
    }
    return out;
  }

  // Not derived from std::exception, so the caller can catch it apart from library exceptions and
  // log its message.
  struct Error {
    std::string message;
  };

 private:
  // Returns '\0' past the end, so callers can test for a character without a bounds check.
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  // The position counts from 0 in the compacted string, prefix included, so it can differ from the
  // position in the caller's format.
  [[noreturn]] void fail(const std::string& expected) const {
    throw Error{"expected " + expected + " at position " + std::to_string(pos_) + " of \"" + s_ + "\""};
  }

  std::string identifier() {
    const size_t start = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
    // Guarantees a non-empty name, on which Predicate::view relies, since an empty one means no
    // view.
    if (pos_ == start) fail("a name");
    return s_.substr(start, pos_ - start);
  }

  std::shared_ptr<View> lookUpView(const std::string& name) const {
    auto it = views_.find(name);
    // A name mapped to a null view is treated like an unknown one.
    if (it == views_.end() || !it->second) throw Error{"no view named \"" + name + "\" in \"" + s_ + "\""};
    return it->second;
  }

  // A number or a metric's value.
  double number() {
    if (std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_') {
      const std::string name = identifier();
      auto it = metrics_.find(name);
      if (it == metrics_.end()) throw Error{"no metric named \"" + name + "\" in \"" + s_ + "\""};
      return it->second;
    }
    const size_t start = pos_;
    if (peek() == '-' || peek() == '+') ++pos_;
    while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.')) ++pos_;
    // A lone sign passes this test; std::stod then throws std::invalid_argument, which
    // constraintsWithVisualFormat catches.
    if (pos_ == start) fail("a number");
    return std::stod(s_.substr(start, pos_ - start));
  }

  Predicate predicate(bool allowView) {
    Predicate p;
    // The operator is optional, and without one the relation stays Equal.
    if (s_.compare(pos_, 2, "==") == 0) {
      pos_ += 2;
    } else if (s_.compare(pos_, 2, "<=") == 0) {
      p.relation = LayoutRelation::LessThanOrEqual;
      pos_ += 2;
    } else if (s_.compare(pos_, 2, ">=") == 0) {
      p.relation = LayoutRelation::GreaterThanOrEqual;
      pos_ += 2;
    }
    if (allowView && (std::isalpha(static_cast<unsigned char>(peek())) || peek() == '_')) {
      const size_t save = pos_;
      const std::string name = identifier();
      // Metrics are looked up before views, so a name present in both means the metric.
      if (metrics_.count(name)) {
        p.constant = metrics_.at(name);
      } else if (views_.count(name)) {
        p.view = name;
      } else {
        // Steps back so that number() reads the name again and raises its "no metric named" error.
        pos_ = save;
        p.constant = number();
      }
    } else {
      p.constant = number();
    }
    if (peek() == '@') {
      ++pos_;
      p.priority = static_cast<float>(number());
    }
    return p;
  }

  // Expects the cursor on "(". The result is never empty, because "()" fails on the missing
  // number; this matters since an empty list stands for the standard space.
  std::vector<Predicate> predicateList() {
    std::vector<Predicate> list;
    ++pos_;  // '('
    for (;;) {
      list.push_back(predicate(true));
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() != ')') fail("')'");
      ++pos_;
      return list;
    }
  }

  // After a view or the leading "|": "-N-", "-(...)-", "-" (standard) or nothing
  // (adjacent). Returns whether a dash connection was read; the standard space is
  // marked by an empty list.
  bool readConnection(std::vector<Predicate>* out, bool) {
    if (peek() != '-') return false;
    ++pos_;
    if (peek() == '[' || peek() == '|') return true;  // "-": standard space
    if (peek() == '(') {
      *out = predicateList();
    } else {
      // Without parentheses a name can only be a metric, as in "-gap-".
      out->push_back(predicate(false));
    }
    // The closing dash is required, so "[a]-8[b]" is an error.
    if (peek() != '-') fail("'-'");
    ++pos_;
    return true;
  }

  // Returns at least one predicate, so neighbours in the chain are always tied together. An empty
  // pending list together with dashed means the bare "-".
  std::vector<Predicate> connectionOrDefault(const std::vector<Predicate>& pending, bool dashed,
                                             bool toSuperview) const {
    if (!dashed) return {Predicate{}};  // adjacent: 0
    if (!pending.empty()) return pending;
    Predicate standard;
    standard.constant = toSuperview ? 20 : 8;
    return {standard};
  }

  static void add(std::vector<std::shared_ptr<LayoutConstraint>>& out, const std::shared_ptr<View>& a,
                  LayoutAttribute aa, LayoutRelation relation, const std::shared_ptr<View>& b, LayoutAttribute ba,
                  double constant, float priority) {
    auto c =
        b ? LayoutConstraint::constraintWithItem(a, aa, relation, b, ba, 1, constant)
          : LayoutConstraint::create(LayoutItem{a, {}}, aa, relation, {}, LayoutAttribute::NotAnAttribute, 0, constant);
    // Set before the constraint is installed, so no layout is triggered; setPriority also clamps
    // values such as "@1500".
    c->setPriority(priority);
    out.push_back(std::move(c));
  }

  // References only: the string and both maps must outlive the parser.
  const std::string& s_;
  const std::map<std::string, double>& metrics_;
  const std::map<std::string, std::shared_ptr<View>>& views_;
  size_t pos_ = 0;
  bool vertical_ = false;
};

}  // namespace

std::vector<std::shared_ptr<LayoutConstraint>> LayoutConstraint::constraintsWithVisualFormat(
    const std::string& format, uint32_t options, const std::map<std::string, double>& metrics,
    const std::map<std::string, std::shared_ptr<View>>& views) {
  std::string compact;
  for (char ch : format) {
    // Whitespace goes everywhere, even inside names, so "[my view]" looks up "myview".
    if (!std::isspace(static_cast<unsigned char>(ch))) compact += ch;
  }
  try {
    // Constraints built before a failure are discarded as the exception unwinds, so the caller
    // never gets part of a layout.
    return FormatParser(compact, metrics, views).parse(options);
  } catch (const FormatParser::Error& error) {
    ns::log("Unable to parse constraint format: %@", error.message);
  } catch (const std::exception&) {
    ns::log("Unable to parse constraint format: \"%@\"", format);
  }
  return {};
}

}  // namespace ui
