// The debug aids: the message strip and the recogniser that prints the touches it sees.
#include "app/shell/DebugView.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/UIDebugGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

TEST(DebugViewTest, MessagesStandAtTheirIndicesJoinedByTwoSpaces) {
  auto view = DebugView::create({{0, 0}, {320, 20}});
  EXPECT_EQ(view->label()->frame().size.width, 320);
  EXPECT_EQ(view->intrinsicContentSize().width, ui::ViewNoIntrinsicMetric);
  EXPECT_EQ(view->intrinsicContentSize().height, 20);

  // Writing to index 3 of an empty list grows it to four entries. Empty entries still take part in
  // the joining, so three separators of two spaces give the six spaces expected before the text.
  view->showMessageForIndex("fps 58", 3);
  EXPECT_EQ(view->label()->text(), "      fps 58");  // three empty messages before it
  EXPECT_EQ(view->messages().size(), 4u);
  view->showMessageForIndex("tiles 12", 1);
  // Index 0 is empty, which leaves two spaces in front; index 2 is empty as well, so two
  // separators meet and make four spaces between the messages.
  EXPECT_EQ(view->label()->text(), "  tiles 12    fps 58");
  // An index already in use is overwritten and the other messages keep their places, so a counter
  // can be refreshed without moving the rest.
  view->showMessageForIndex("fps 60", 3);
  EXPECT_EQ(view->label()->text(), "  tiles 12    fps 60");

  view->clearMessages();
  EXPECT_TRUE(view->messages().empty());
  EXPECT_EQ(view->label()->text(), "  tiles 12    fps 60");  // until the next message
  view->showMessageForIndex("new", 0);
  // The cleared list starts again from nothing: a single message at index 0 has no separator and
  // no trace of the old ones.
  EXPECT_EQ(view->label()->text(), "new");
}

TEST(UIDebugGestureRecognizerTest, PrintsEachTouchPhaseAndStillPans) {
  // The drag below takes its 0.1 s from this clock and not from real time.
  testsupport::VirtualClock clock;
  auto window = ui::Window::create({{0, 0}, {200, 200}});
  window->makeKeyAndVisible();
  auto pad = ui::View::create({{50, 50}, {100, 100}});
  window->addSubview(pad);
  int panned = 0;
  // Counts only the end of a pan, so a whole drag counts once however many moves it has.
  auto recognizer = UIDebugGestureRecognizer::create(nullptr, [&](ui::GestureRecognizer& r) {
    if (r.state() == ui::GestureRecognizerState::Ended) ++panned;
  });
  pad->addGestureRecognizer(recognizer);

  testing::internal::CaptureStdout();
  // The pad stands at (50, 50), so a touch at (60, 60) in the window prints as (10, 10). The first
  // of the two steps reaches x = 90, printed as 40 with 10 as the previous x.
  testsupport::TouchDriver(window).drag({60, 60}, {120, 60}, 2, 0.1);
  // Both questions are asked by hand while output is still captured, with the recogniser itself as
  // the other one; their lines therefore follow those of the drag.
  EXPECT_TRUE(recognizer->canPreventGestureRecognizer(*recognizer));
  EXPECT_TRUE(recognizer->canBePreventedByGestureRecognizer(*recognizer));
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(panned, 1);
  const std::string plus41(41, '+');
  const std::string expectedStart =
      "++++++++++-[UIDebugGestureRecognizer touchesBegan:withEvent:]\n"
      "@@@@ TOUCHES: touches[0]: phase=0, locationInView={.x=10.000000, .y=10.000000}, "
      "previousLocationInView={.x=10.000000, .y=10.000000}\n";
  // Nothing may be printed before the first touch, hence a match at the start; the later phases
  // are searched for anywhere in the text.
  EXPECT_TRUE(out.starts_with(expectedStart)) << out;
  EXPECT_NE(out.find("++++++++++-[UIDebugGestureRecognizer touchesMoved:withEvent:]\n"
                     "@@@@ TOUCHES: touches[0]: phase=1, locationInView={.x=40.000000, .y=10.000000}, "
                     "previousLocationInView={.x=10.000000, .y=10.000000}\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("++++++++++-[UIDebugGestureRecognizer touchesEnded:withEvent:]\n"), std::string::npos) << out;
  EXPECT_NE(out.find(plus41 + "\n" + plus41 +
                     "\n++++++++++-[UIDebugGestureRecognizer canPreventGestureRecognizer:]\n"
                     "++++++++++-[UIDebugGestureRecognizer "
                     "canBePreventedByGestureRecognizer:]\n"),
            std::string::npos)
      << out;

  // A second capture, begun only after the first was fetched, because gtest allows one capture of
  // stdout at a time.
  testing::internal::CaptureStdout();
  testsupport::TouchDriver driver(window);
  driver.down({70, 70});
  // Ends the touch by cancelling it, the phase a complete drag never goes through; it prints as
  // phase 4.
  driver.cancelAll();
  const std::string cancelled = testing::internal::GetCapturedStdout();
  EXPECT_NE(cancelled.find("+++++++++-[UIDebugGestureRecognizer touchesCancelled:withEvent:]\n@@@@ TOUCHES: "
                           "touches[0]: phase=4,"),
            std::string::npos)
      << cancelled;
}

}  // namespace
