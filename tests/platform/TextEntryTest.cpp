// Text entry through the first responder: text fields and their delegates, text views,
// the keyboard's notifications, the search bar and the search controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

// Members are built in declaration order, so the window exists before the touch driver that takes
// it. The destructor body runs while all three are still alive, which lets it end editing and
// drain the queue against a live window. The keyboard is reached through static calls, so one left
// up by a test would still be up for the next.
struct TextEntryFixture {
  testsupport::VirtualClock clock;
  std::shared_ptr<Window> window = Window::create(RectMake(0, 0, 400, 800));
  testsupport::TouchDriver touch{window};
  TextEntryFixture() { window->makeKeyAndVisible(); }
  ~TextEntryFixture() {
    if (auto r = window->firstResponder()) r->resignFirstResponder();
    // The keyboard's "did" notifications arrive only once the queue runs, so they are drained here
    // rather than during a later test.
    testsupport::runUntilIdle();
  }
};

// Each callback logs before it decides, so a refused call still shows in the log. With the flags
// at their defaults it agrees to everything.
struct RecordingDelegate : TextFieldDelegate {
  Log log;
  bool refuseDigits = false;
  bool upperCase = false;
  bool resignOnReturn = false;
  bool textFieldShouldBeginEditing(TextField*) override {
    log.push_back("shouldBegin");
    return true;
  }
  void textFieldDidBeginEditing(TextField*) override { log.push_back("didBegin"); }
  bool textFieldShouldEndEditing(TextField*) override {
    log.push_back("shouldEnd");
    return true;
  }
  void textFieldDidEndEditing(TextField*) override { log.push_back("didEnd"); }
  // Logs as "change location,length 'text'". A deletion has empty text, so taking two units after
  // the first reads "change 1,2 ''".
  bool textFieldShouldChangeCharactersInRange(TextField* field, ns::Range range, const std::string& text) override {
    log.push_back("change " + std::to_string(range.location) + "," + std::to_string(range.length) + " '" + text + "'");
    // Looks at the first byte alone, which is enough because typed text arrives one character per
    // call.
    if (refuseDigits && !text.empty() && text[0] >= '0' && text[0] <= '9') return false;
    // The size is in UTF-8 bytes, so only a single ASCII letter gets here; longer or non-ASCII
    // text falls through and is accepted as it is.
    if (upperCase && text.size() == 1 && text[0] >= 'a' && text[0] <= 'z') {
      // Makes its own edit of the range and refuses the keyboard's.
      std::u16string units = ns::toUTF16(field->text());
      // The range counts UTF-16 units, so it can't index the UTF-8 string directly: in an "a", an
      // emoji and a "b", the "b" is unit 3 but byte 5.
      units.replace(range.location, range.length, ns::toUTF16(std::string(1, char(text[0] - 'a' + 'A'))));
      field->setText(ns::toUTF8(units));
      return false;
    }
    return true;
  }
  bool textFieldShouldReturn(TextField* field) override {
    log.push_back("shouldReturn");
    // Resigning inside the callback runs the whole end of editing before this method returns,
    // which puts shouldEnd and didEnd right after shouldReturn in the log.
    if (resignOnReturn) field->resignFirstResponder();
    return true;
  }
};

TEST(TextEntryTest, TypingGoesThroughTheDelegateOnUtf16Ranges) {
  TextEntryFixture f;
  auto field = TextField::create(RectMake(20, 100, 300, 31));
  field->setBorderStyle(TextBorderStyle::RoundedRect);
  f.window->addSubview(field);
  auto delegate = std::make_shared<RecordingDelegate>();
  field->setDelegate(delegate);
  Log actions;
  // Counts the changes the control reports, apart from the delegate's log, so a change that was
  // asked for but refused can be told from one that happened.
  field->addTarget(&f, ControlEventEditingChanged, [&](Control&) { actions.push_back("changed"); });

  // Keys go nowhere until the field is the first responder; a tap makes it one.
  f.touch.pressKey("x");
  EXPECT_EQ(field->text(), "");
  // The field covers x 20 to 320 and y 100 to 131, so this point is well inside it.
  f.touch.tap({100, 115});
  ASSERT_TRUE(field->isFirstResponder());
  EXPECT_TRUE(field->isEditing());
  EXPECT_EQ(delegate->log, (Log{"shouldBegin", "didBegin"}));
  delegate->log.clear();

  // A character outside the BMP counts two UTF-16 units; backspace takes both.
  f.touch.typeText(
      "a\xF0\x9F\x98\x80"
      "b");
  // The literal is split before the "b" because a hex escape takes in every hex digit that
  // follows, and "\x80b" would be read as one escape.
  EXPECT_EQ(field->text(),
            "a\xF0\x9F\x98\x80"
            "b");
  // The emoji is asked about once, as a whole, and takes units 1 and 2, so "b" goes in at 3.
  EXPECT_EQ(delegate->log, (Log{"change 0,0 'a'", "change 1,0 '\xF0\x9F\x98\x80'", "change 3,0 'b'"}));
  f.touch.pressKey("Backspace");
  f.touch.pressKey("Backspace");
  EXPECT_EQ(field->text(), "a");
  // The first Backspace removed "b"; the second covers both units of the emoji in a single
  // request.
  EXPECT_EQ(delegate->log.back(), "change 1,2 ''");
  // Three insertions and two deletions.
  EXPECT_EQ(actions.size(), 5u);

  // A delegate that refuses digits: nothing changes and no action is sent.
  delegate->refuseDigits = true;
  // Each character is asked about on its own: "1" and "2" are refused and "c" goes in, which adds
  // one action to the five before.
  f.touch.typeText("1c2");
  EXPECT_EQ(field->text(), "ac");
  EXPECT_EQ(actions.size(), 6u);

  // A delegate that edits the range itself.
  delegate->upperCase = true;
  // Selecting "a" makes the next key a replacement of range 0,1 instead of an insertion. The
  // delegate writes "Z" over it and returns false, so the typed "z" isn't added as well.
  field->setSelectedRange({0, 1});
  f.touch.typeText("z");
  EXPECT_EQ(field->text(), "Zc");

  // Return asks the delegate; this one resigns, which ends editing.
  delegate->log.clear();
  delegate->resignOnReturn = true;
  f.touch.pressKey("Return");
  EXPECT_FALSE(field->isFirstResponder());
  EXPECT_FALSE(field->isEditing());
  EXPECT_EQ(delegate->log, (Log{"shouldReturn", "shouldEnd", "didEnd"}));
}

// The arrow keys step over whole user-perceived characters: typing where the caret lands
// never splits one. Each case types `text`, presses Left `lefts` times from the end, then
// Right `rights` times, types "|" and expects `result`.
TEST(TextEntryTest, ArrowKeysMoveTheCaretByWholeCharacters) {
  // Three emoji of two units each, held together by two joiners of one unit each: 2+1+2+1+2. The
  // caret has to cross all of it in one press.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 8 units
  const std::string smiley = "\xF0\x9F\x98\x80";                                                          // 2 units
  // A flag is a pair of regional indicators of two units each. Two flags in a row are four
  // indicators with nothing between them, so they must be paired from the start of the run: one
  // Left from unit 8 lands on 4, not 6.
  const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";                                            // 4 units
  // Written decomposed, as two code points, so the caret could wrongly stop between the letter and
  // its accent.
  const std::string eAcute = "e\xCC\x81";  // e + combining acute
  // The counts are key presses, and so whole characters, not units.
  struct Case {
    const char* name;
    std::string text;
    int lefts, rights;
    std::string result;
  };
  // In "back again" the text is three characters: three Lefts reach the start and two Rights pass
  // "a" and the family. In "combining mark, then right" three Lefts stop before "f" and one Right
  // passes it. The last two cases press more often than there are characters, and the caret stays
  // at the end it reached.
  const Case cases[] = {
      {"ZWJ family", "a" + family + "b", 2, 0, "a|" + family + "b"},
      {"ZWJ family, back again", "a" + family + "b", 3, 2, "a" + family + "|b"},
      {"surrogate pair", "x" + smiley, 1, 0, "x|" + smiley},
      {"regional flag", flag + flag, 1, 0, flag + "|" + flag},
      {"combining mark", "caf" + eAcute, 1, 0, "caf|" + eAcute},
      {"combining mark, then right", "caf" + eAcute + "s", 3, 1, "caf|" + eAcute + "s"},
      {"past the ends", "ab", 5, 0, "|ab"},
      {"past the end", "ab", 0, 3, "ab|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window and field for each case, so no text or caret position carries over.
    TextEntryFixture f;
    auto field = TextField::create(RectMake(20, 100, 300, 31));
    f.window->addSubview(field);
    f.touch.tap({100, 115});
    ASSERT_TRUE(field->isFirstResponder());
    f.touch.typeText(c.text);
    for (int i = 0; i < c.lefts; ++i) f.touch.pressKey("LeftArrow");
    for (int i = 0; i < c.rights; ++i) f.touch.pressKey("RightArrow");
    // The caret is never read directly; the typed bar marks where it stands, and would break up a
    // character if it stood inside one.
    f.touch.typeText("|");
    EXPECT_EQ(field->text(), c.result);
  }
}

TEST(TextEntryTest, ReturnEndsEditingOnlyWithAnEndOnExitTarget) {
  TextEntryFixture f;
  auto field = TextField::create(RectMake(20, 100, 300, 31));
  f.window->addSubview(field);
  // No delegate is set and no target added yet, so this Return has nothing that would end editing.
  ASSERT_TRUE(field->becomeFirstResponder());
  f.touch.pressKey("Return");
  EXPECT_TRUE(field->isEditing());
  int exits = 0;
  field->addTarget(&f, ControlEventEditingDidEndOnExit, [&](Control&) { ++exits; });
  f.touch.pressKey("Return");
  EXPECT_EQ(exits, 1);
  EXPECT_FALSE(field->isEditing());

  // A field refused by should-begin stays out of editing.
  struct Refusing : TextFieldDelegate {
    bool textFieldShouldBeginEditing(TextField*) override { return false; }
  };
  auto refusing = std::make_shared<Refusing>();
  field->setDelegate(refusing);
  // The Return above already ended editing, so this is a fresh attempt that has to ask the new
  // delegate.
  EXPECT_FALSE(field->becomeFirstResponder());
  EXPECT_EQ(f.window->firstResponder(), nullptr);
}

// The two insets differ on purpose, so a label's position tells which of the two rects was used.
class InsetField : public TextField {
 public:
  // Takes no frame, unlike the base class's create, which it hides; callers set the frame
  // afterwards.
  static std::shared_ptr<InsetField> create() { return make<InsetField>(); }
  Rect textRectForBounds(Rect bounds) const override { return RectInset(bounds, 30, 0); }
  Rect editingRectForBounds(Rect bounds) const override { return RectInset(bounds, 40, 0); }
};

TEST(TextEntryTest, SubclassesMoveTheTextRects) {
  TextEntryFixture f;
  auto field = InsetField::create();
  field->setFrame(RectMake(0, 0, 200, 40));
  field->setText("Wien");
  f.window->addSubview(field);
  field->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(field->textLabel()->frame().origin.x, 30);
  // The inset is taken off both sides: 200 - 2 * 30.
  EXPECT_DOUBLE_EQ(field->textLabel()->frame().size.width, 140);
  ASSERT_TRUE(field->becomeFirstResponder());
  // Beginning to edit switches to the editing rect, but the label's frame is read only after
  // another layout pass.
  field->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(field->textLabel()->frame().origin.x, 40);
  field->setSecureTextEntry(true);
  // One bullet for each of the four letters. Only the label is masked; the field's own text stays
  // readable.
  EXPECT_EQ(field->textLabel()->text(), "\u2022\u2022\u2022\u2022");
  EXPECT_EQ(field->text(), "Wien");
}

TEST(TextEntryTest, KeyboardPostsShowChangeAndHide) {
  TextEntryFixture f;
  Log log;
  auto& center = ns::NotificationCenter::defaultCenter();
  // Kept so the observers can be removed at the end; the default center outlives this test.
  std::vector<ns::NotificationCenter::Token> tokens;
  Rect shownFrame;
  for (const char* name :
       {KeyboardWillShowNotification, KeyboardDidShowNotification, KeyboardWillHideNotification,
        KeyboardDidHideNotification, KeyboardWillChangeFrameNotification, KeyboardDidChangeFrameNotification}) {
    // The name is captured by value because the loop variable changes on each pass, while the log
    // and the frame are shared by reference.
    tokens.push_back(center.addObserver(name, {}, [&, name](const ns::Notification& n) {
      // Drops the first ten characters of the name's string, which leaves entries such as
      // "WillShowNotification".
      log.push_back(std::string(name).substr(10));
      if (std::string(name) == KeyboardWillShowNotification)
        shownFrame = Keyboard::frameFromUserInfo(n.userInfo, KeyboardFrameEndUserInfoKey);
    }));
  }
  auto first = TextField::create(RectMake(0, 0, 200, 31));
  auto second = TextField::create(RectMake(0, 40, 200, 31));
  f.window->addSubview(first);
  f.window->addSubview(second);
  ASSERT_TRUE(first->becomeFirstResponder());
  // Only the "will" posts come during the call itself; the two "did" posts follow when the queue
  // runs, making four.
  EXPECT_EQ(log, (Log{"WillShowNotification", "WillChangeFrameNotification"}));
  testsupport::runUntilIdle();
  EXPECT_EQ(log.size(), 4u);
  EXPECT_TRUE(Keyboard::isVisible());
  EXPECT_DOUBLE_EQ(shownFrame.size.height, Keyboard::height(false));
  EXPECT_DOUBLE_EQ(shownFrame.origin.y + shownFrame.size.height,
                   Keyboard::frame().origin.y + Keyboard::frame().size.height);

  // Moving to another field keeps the keyboard; one with an accessory changes its frame.
  log.clear();
  second->setInputAccessoryView(View::create(RectMake(0, 0, 400, 44)));
  ASSERT_TRUE(second->becomeFirstResponder());
  testsupport::runUntilIdle();
  // No hide or show appears, although one field stops editing and another starts.
  EXPECT_EQ(log, (Log{"WillChangeFrameNotification", "DidChangeFrameNotification"}));

  log.clear();
  ASSERT_TRUE(second->resignFirstResponder());
  testsupport::runUntilIdle();
  // Both "will" posts come before both "did" posts, and within each pair the hide comes before the
  // frame change.
  EXPECT_EQ(log, (Log{"WillHideNotification", "WillChangeFrameNotification", "DidHideNotification",
                      "DidChangeFrameNotification"}));
  EXPECT_FALSE(Keyboard::isVisible());
  // The callbacks write to locals that are destroyed before the fixture, whose destructor can
  // still bring about keyboard posts, so they have to be gone by then.
  for (auto& t : tokens) center.removeObserver(t);
}

// A keyboard coming up begins as the keyboard it becomes, whichever keyboard (with or
// without an accessory) went away before it.
TEST(TextEntryTest, AShownKeyboardBeginsAsTheKeyboardItBecomes) {
  TextEntryFixture f;
  auto& center = ns::NotificationCenter::defaultCenter();
  std::vector<std::pair<Rect, Rect>> shown;  // begin, end
  auto token = center.addObserver(KeyboardDidShowNotification, {}, [&](const ns::Notification& n) {
    shown.emplace_back(Keyboard::frameFromUserInfo(n.userInfo, KeyboardFrameBeginUserInfoKey),
                       Keyboard::frameFromUserInfo(n.userInfo, KeyboardFrameEndUserInfoKey));
  });
  auto plain = TextField::create(RectMake(0, 0, 200, 31));
  auto riding = TextField::create(RectMake(0, 40, 200, 31));
  riding->setInputAccessoryView(View::create(RectMake(0, 0, 400, 44)));
  f.window->addSubview(plain);
  f.window->addSubview(riding);
  // This order covers a first showing, an accessory keyboard after a plain one, and a plain one
  // after an accessory one.
  for (auto* field : {plain.get(), riding.get(), plain.get()}) {
    ASSERT_TRUE(field->becomeFirstResponder());
    // The queue isn't run between rounds, so the "did" posts are delivered together later. Each
    // must carry the frames of its own showing, not those of the keyboard as it then stands.
    ASSERT_TRUE(field->resignFirstResponder());
  }
  testsupport::runUntilIdle();
  ASSERT_EQ(shown.size(), 3u);
  for (size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& [begin, end] = shown[i];
    // Index 1 is the field with the accessory.
    EXPECT_DOUBLE_EQ(end.size.height, Keyboard::height(i == 1));
    EXPECT_DOUBLE_EQ(begin.size.height, end.size.height);
    // The start frame lies wholly below the end frame: if the keyboard ends with its bottom at
    // 800, it begins with its top at 800.
    EXPECT_DOUBLE_EQ(begin.origin.y, end.origin.y + end.size.height) << "it comes up from the screen's bottom edge";
  }
  center.removeObserver(token);
}

// A hidden field with an accessory view brings the accessory onto the keyboard; a field on
// the accessory takes the keys and keeps it there; a field elsewhere or hiding the keyboard
// sends it away.
TEST(TextEntryTest, AnAccessoryViewRidesOnTheKeyboardWhileItsInputsHaveTheKeys) {
  TextEntryFixture f;
  auto accessory = View::create(RectMake(0, 0, 120, 30));
  // A mask that can be recognised later, to check that riding on the keyboard leaves it as it was.
  accessory->setAutoresizingMask(ViewAutoresizingFlexibleHeight);
  auto onAccessory = TextField::create(RectMake(100, 0, 200, 31));
  accessory->addSubview(onAccessory);
  auto proxy = TextField::create(RectMake(0, 0, 10, 10));
  proxy->setHidden(true);
  proxy->setInputAccessoryView(accessory);
  auto elsewhere = TextField::create(RectMake(0, 40, 200, 31));
  f.window->addSubview(proxy);
  f.window->addSubview(elsewhere);
  int hides = 0;
  auto& center = ns::NotificationCenter::defaultCenter();
  auto token = center.addObserver(KeyboardWillHideNotification, {}, [&](const ns::Notification&) { ++hides; });
  // The accessory's own size of 120 by 30 gives way to the window's width and the fixed accessory
  // height. Its top is the top of the keyboard measured with the accessory included.
  const Rect riding = RectMake(0, 800 - Keyboard::height(true), 400, Keyboard::kAccessoryHeight);

  ASSERT_TRUE(proxy->becomeFirstResponder());
  testsupport::runUntilIdle();
  EXPECT_EQ(accessory->superview(), f.window);
  // The last subview is the one drawn on top, so the accessory covers the window's other views.
  EXPECT_EQ(f.window->subviews().back(), accessory);
  EXPECT_EQ(accessory->frame(), riding);
  EXPECT_EQ(Keyboard::accessoryView(), accessory);
  EXPECT_DOUBLE_EQ(Keyboard::frame().size.height, Keyboard::height(true));

  // The accessory's own field takes the keys; the accessory and the keyboard stay.
  ASSERT_TRUE(onAccessory->becomeFirstResponder());
  testsupport::runUntilIdle();
  EXPECT_TRUE(onAccessory->isFirstResponder());
  EXPECT_EQ(accessory->superview(), f.window);
  EXPECT_EQ(accessory->frame(), riding);
  EXPECT_DOUBLE_EQ(Keyboard::frame().size.height, Keyboard::height(true));
  EXPECT_EQ(hides, 0);

  // The window turns: the accessory keeps to the keyboard's edge across the new width.
  f.window->setFrame(RectMake(0, 0, 800, 400));
  // Checked without running the queue, so the accessory has to be moved within the frame change
  // itself. Its top now counts from the new height of 400.
  EXPECT_EQ(accessory->frame(), RectMake(0, 400 - Keyboard::height(true), 800, Keyboard::kAccessoryHeight));
  f.window->setFrame(RectMake(0, 0, 400, 800));

  // A field without an accessory elsewhere: the accessory goes, the keyboard stays.
  ASSERT_TRUE(elsewhere->becomeFirstResponder());
  testsupport::runUntilIdle();
  EXPECT_FALSE(accessory->superview());
  EXPECT_FALSE(Keyboard::accessoryView());
  EXPECT_DOUBLE_EQ(Keyboard::frame().size.height, Keyboard::height(false));
  EXPECT_EQ(hides, 0);

  // Back through the proxy to the accessory's field, then the keyboard hides.
  ASSERT_TRUE(proxy->becomeFirstResponder());
  ASSERT_TRUE(onAccessory->becomeFirstResponder());
  // Three changes of responder happen before the queue runs, yet just one hide may come of them.
  ASSERT_TRUE(onAccessory->resignFirstResponder());
  testsupport::runUntilIdle();
  EXPECT_EQ(hides, 1);
  EXPECT_FALSE(Keyboard::isVisible());
  EXPECT_FALSE(accessory->superview());
  EXPECT_FALSE(Keyboard::accessoryView());
  EXPECT_EQ(accessory->autoresizingMask(), uint32_t(ViewAutoresizingFlexibleHeight));
  center.removeObserver(token);
}

TEST(TextEntryTest, TextViewEditsLinesAndSizesToItsText) {
  TextEntryFixture f;
  auto view = TextView::create(RectMake(0, 0, 200, 100));
  // The order is top, left, bottom, right, as the checks on the label's origin show: x is 5 and y
  // is 10.
  view->setTextContainerInset({10, 5, 10, 5});
  f.window->addSubview(view);
  struct Delegate : TextViewDelegate {
    Log log;
    bool textViewShouldChangeTextInRange(TextView*, ns::Range range, const std::string& text) override {
      log.push_back(std::to_string(range.location) + " '" + text + "'");
      // The request is logged even when refused, but a refused "#" is followed by no "changed"
      // entry.
      return text != "#";
    }
    void textViewDidChange(TextView* view) override { log.push_back("changed " + view->text()); }
  };
  auto delegate = std::make_shared<Delegate>();
  view->setDelegate(delegate);
  f.touch.tap({100, 50});
  ASSERT_TRUE(view->isEditing());
  f.touch.typeText("a#");
  f.touch.pressKey("Return");
  f.touch.typeText("\u03c9");
  EXPECT_EQ(view->text(), "a\n\u03c9");
  // After the refused "#" the caret is still at 1, so the newline goes in there and the omega at
  // 2. Return is asked about as ordinary text here.
  EXPECT_EQ(delegate->log,
            (Log{"0 'a'", "changed a", "1 '#'", "1 '\n'", "changed a\n", "2 '\u03c9'", "changed a\n\u03c9"}));
  view->layoutIfNeeded();
  EXPECT_DOUBLE_EQ(view->textLabel()->frame().origin.x, 5);
  EXPECT_DOUBLE_EQ(view->textLabel()->frame().origin.y, 10);
  // The 20 is the top and bottom inset together.
  EXPECT_NEAR(view->contentSize().height, view->textLabel()->frame().size.height + 20, 1e-9);
  // More than one and a half line heights can only mean two lines, without tying the test to the
  // font's exact measures.
  EXPECT_GT(view->textLabel()->frame().size.height, view->font()->lineHeight() * 1.5);

  // Not editable: editing ends, typing does nothing, a read-only view never shows the keyboard.
  view->setEditable(false);
  EXPECT_FALSE(view->isEditing());
  f.touch.typeText("z");
  EXPECT_EQ(view->text(), "a\n\u03c9");
  view->setDataDetectorTypes(DataDetectorTypeLink | DataDetectorTypePhoneNumber);
  // A read-only view can still become first responder; it just doesn't bring up the keyboard.
  EXPECT_TRUE(view->becomeFirstResponder());
  EXPECT_FALSE(Keyboard::isVisible());
}

// Plays three roles on a single log, so the order between the bar's calls and the controller's can
// be checked too.
struct Updater : SearchResultsUpdating, SearchControllerDelegate, SearchBarDelegate {
  Log log;
  void updateSearchResultsForSearchController(SearchController* c) override {
    // Records whether the search was active at the moment of the call, which tells an update while
    // searching from the one sent on dismissal.
    log.push_back("update '" + c->searchBar()->text() + "' " + (c->isActive() ? "active" : "inactive"));
  }
  void willPresentSearchController(SearchController*) override { log.push_back("willPresent"); }
  void didPresentSearchController(SearchController*) override { log.push_back("didPresent"); }
  void willDismissSearchController(SearchController*) override { log.push_back("willDismiss"); }
  void didDismissSearchController(SearchController*) override { log.push_back("didDismiss"); }
  void searchBarTextDidChange(SearchBar*, const std::string& text) override { log.push_back("bar '" + text + "'"); }
  void searchBarSearchButtonClicked(SearchBar*) override { log.push_back("search"); }
  void searchBarCancelButtonClicked(SearchBar*) override { log.push_back("cancel"); }
};

TEST(TextEntryTest, SearchControllerAsksItsUpdaterPerChange) {
  TextEntryFixture f;
  auto results = ViewController::create();
  auto search = SearchController::create(results);
  auto updater = std::make_shared<Updater>();
  search->setSearchResultsUpdater(updater);
  search->setDelegate(updater);
  auto bar = search->searchBar();
  bar->setDelegate(updater);
  bar->setFrame(RectMake(0, 0, 400, 56));
  f.window->addSubview(bar);
  bar->layoutIfNeeded();
  EXPECT_EQ(search->searchResultsController(), results);

  f.touch.tap({100, 28});
  ASSERT_TRUE(search->isActive());
  EXPECT_TRUE(bar->showsCancelButton());
  f.touch.typeText("Nic");
  f.touch.pressKey("Backspace");
  f.touch.pressKey("Return");
  // Becoming active sends one update with empty text before didPresent. Each of the four edits
  // then tells the bar's delegate first and the updater second, and Return adds only "search".
  EXPECT_EQ(updater->log, (Log{"willPresent", "update '' active", "didPresent", "bar 'N'", "update 'N' active",
                               "bar 'Ni'", "update 'Ni' active", "bar 'Nic'", "update 'Nic' active", "bar 'Ni'",
                               "update 'Ni' active", "search"}));
  updater->log.clear();

  // The cancel button ends the search: text cleared, keyboard gone, one more update.
  bar->layoutIfNeeded();
  // Read after the layout pass, since the button was only shown once the search began. Its frame
  // serves as a window position because the bar sits at 0,0.
  Rect cancel = bar->cancelButton()->frame();
  f.touch.tap({cancel.origin.x + 10, cancel.origin.y + 10});
  EXPECT_FALSE(search->isActive());
  EXPECT_EQ(bar->text(), "");
  EXPECT_FALSE(bar->searchTextField()->isFirstResponder());
  // The search already counts as inactive when the last update is sent, and clearing the text this
  // way gives no "bar" entry.
  EXPECT_EQ(updater->log, (Log{"cancel", "willDismiss", "update '' inactive", "didDismiss"}));

  // A bar that outlives its controller keeps working.
  std::weak_ptr<SearchController> gone = search;
  // Drops the test's own reference; the expiry check then proves that neither the bar nor the
  // updater keeps the controller alive.
  search.reset();
  EXPECT_TRUE(gone.expired());
  bar->setText("x");
  // Text set from code still reaches the bar's delegate, and being the last entry it shows that no
  // update followed.
  EXPECT_EQ(updater->log.back(), "bar 'x'");
}

}  // namespace
}  // namespace ui
