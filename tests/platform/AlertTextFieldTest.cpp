// Alerts with text fields: the prompts that ask for a name. The field is set up by a
// block, typed into as a person types, read by the handler, and its action is enabled only
// while the text is valid.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace ui {
namespace {

struct AlertTextFieldTest : ::testing::Test {
  std::shared_ptr<ViewController> root = ViewController::create();
  std::shared_ptr<Window> window = Window::create(RectMake(0, 0, 390, 844));
  AlertTextFieldTest() {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }
};

TEST_F(AlertTextFieldTest, TheHandlerReadsWhatWasTypedAndSaveIsEnabledOnlyWhileTheNameIsNotEmpty) {
  auto alert = AlertController::create("New Group", "", AlertControllerStyle::Alert);
  alert->addTextFieldWithConfigurationHandler([](TextField& field) {
    field.setPlaceholder("Name");
    field.setText("");
  });
  std::vector<std::string> saved;
  std::weak_ptr<AlertController> weakAlert = alert;
  auto save = AlertAction::create("Save", AlertActionStyle::Default, [&saved, weakAlert](AlertAction&) {
    if (auto shown = weakAlert.lock()) saved.push_back(shown->textFields().at(0)->text());
  });
  alert->addAction(AlertAction::create("Cancel", AlertActionStyle::Cancel));
  alert->addAction(save);
  alert->enableActionWhileTextFieldValid(save, 0, [](const std::string& text) { return !text.empty(); });
  ASSERT_EQ(alert->textFields().size(), 1u);
  EXPECT_EQ(alert->textFields()[0]->placeholder(), "Name");
  EXPECT_FALSE(save->isEnabled());

  root->presentViewController(alert, true);
  testsupport::runUntilIdle();
  // The field takes the keyboard as the alert appears, inside the alert's box.
  EXPECT_EQ(window->firstResponder(), alert->textFields()[0].get());
  EXPECT_EQ(alert->textFields()[0]->window(), window.get());

  testsupport::TouchDriver driver(window);
  EXPECT_FALSE(alert->pressActionWithTitle("Save"));
  driver.typeText("Ca");
  EXPECT_TRUE(save->isEnabled());
  alert->textFields()[0]->deleteBackward();
  alert->textFields()[0]->deleteBackward();
  EXPECT_FALSE(save->isEnabled());
  driver.typeText("Café");
  ASSERT_TRUE(alert->pressActionWithTitle("Save"));
  testsupport::runUntilIdle();
  EXPECT_EQ(saved, std::vector<std::string>{"Café"});
}

TEST_F(AlertTextFieldTest, FieldsKeepTheirOrderAndAnActionSheetTakesNone) {
  auto alert = AlertController::create("Text Icon", "", AlertControllerStyle::Alert);
  alert->addTextFieldWithConfigurationHandler([](TextField& field) { field.setText("A"); });
  alert->addTextFieldWithConfigurationHandler();
  ASSERT_EQ(alert->textFields().size(), 2u);
  EXPECT_EQ(alert->textFields()[0]->text(), "A");
  EXPECT_EQ(alert->textFields()[1]->text(), "");
  // Tied to the second field: its own validity, not the first field's.
  auto ok = AlertAction::create("OK", AlertActionStyle::Default);
  alert->addAction(ok);
  alert->enableActionWhileTextFieldValid(ok, 1, [](const std::string& text) { return text.size() == 1; });
  EXPECT_FALSE(ok->isEnabled());
  alert->textFields()[1]->insertText("B");
  EXPECT_TRUE(ok->isEnabled());
  alert->textFields()[0]->insertText("CD");
  EXPECT_TRUE(ok->isEnabled());

  auto sheet = AlertController::create("Share", "", AlertControllerStyle::ActionSheet);
  bool configured = false;
  sheet->addTextFieldWithConfigurationHandler([&](TextField&) { configured = true; });
  EXPECT_TRUE(sheet->textFields().empty());
  EXPECT_FALSE(configured);
}

// A screen that takes keys and records them.
class KeyScreen : public ViewController {
 public:
  static std::shared_ptr<KeyScreen> create() { return make<KeyScreen>(); }
  bool canBecomeFirstResponder() const override { return true; }
  void pressesBegan(const std::vector<Press>& presses, const Event&) override {
    for (const Press& press : presses) began.push_back(press.key);
  }
  void pressesEnded(const std::vector<Press>& presses, const Event&) override {
    for (const Press& press : presses) ended.push_back(press.key);
  }
  std::vector<std::string> began, ended;

 protected:
  Window* responderWindow() const override {
    auto view = viewIfLoaded();
    return view ? view->window() : nullptr;
  }
};

// While an alert is up, keys are the alert's, even before it has finished appearing; the
// screen behind it keeps the first responder and gets keys again once the alert is gone.
TEST_F(AlertTextFieldTest, KeysPressedWhileAnAlertIsUpDoNotReachTheScreenBehindIt) {
  auto screen = KeyScreen::create();
  window->setRootViewController(screen);
  testsupport::runUntilIdle();
  ASSERT_TRUE(screen->becomeFirstResponder());
  testsupport::TouchDriver driver(window);
  driver.pressKey("a");

  auto alert = AlertController::create("Delete?", "", AlertControllerStyle::Alert);
  alert->addAction(AlertAction::create("OK", AlertActionStyle::Default));
  screen->presentViewController(alert, true);
  driver.pressKey("b");
  testsupport::runUntilIdle();
  driver.pressKey("c");
  EXPECT_EQ(window->firstResponder(), screen.get());
  EXPECT_EQ(screen->began, std::vector<std::string>{"a"});

  ASSERT_TRUE(alert->pressActionWithTitle("OK"));
  testsupport::runUntilIdle();
  driver.pressKey("d");
  EXPECT_EQ(screen->began, (std::vector<std::string>{"a", "d"}));
}

// A screen presented over the first responder (a full-screen menu over the map) lets
// keys go: the screen behind gets no press, though it keeps the first responder and
// hears the releases, among them that of a key held from before; a field of the
// presented screen takes keys as usual. Once the screen has gone, keys reach the screen
// behind again.
TEST_F(AlertTextFieldTest, KeysPressedWhileAScreenCoversTheFirstResponderReachOnlyThatScreensField) {
  auto screen = KeyScreen::create();
  window->setRootViewController(screen);
  testsupport::runUntilIdle();
  ASSERT_TRUE(screen->becomeFirstResponder());
  testsupport::TouchDriver driver(window);
  Event held;
  held.type = Event::Type::Presses;
  held.presses = {Press{"UpArrow"}};
  window->sendEvent(held);

  auto cover = ViewController::create();
  auto field = TextField::create(RectMake(10, 100, 200, 30));
  cover->view()->addSubview(field);
  screen->presentViewController(cover, true);
  testsupport::runUntilIdle();
  driver.pressKey("+");
  driver.pressKey(" ");
  held.phase = Event::Phase::Ended;
  window->sendEvent(held);
  EXPECT_EQ(screen->began, std::vector<std::string>{"UpArrow"});
  // Releases all go to the first responder, as under an alert; one without its press is
  // nothing to a screen that holds keys.
  EXPECT_EQ(screen->ended, (std::vector<std::string>{"+", " ", "UpArrow"}));

  ASSERT_TRUE(field->becomeFirstResponder());
  driver.typeText("ab");
  EXPECT_EQ(field->text(), "ab");

  cover->dismissViewController(true);
  testsupport::runUntilIdle();
  ASSERT_TRUE(screen->becomeFirstResponder());
  driver.pressKey("c");
  EXPECT_EQ(screen->began, (std::vector<std::string>{"UpArrow", "c"}));
}

// An alert that asks for a text takes the keys for its field and gives them back to the
// screen that had them once it goes, however it is answered.
TEST_F(AlertTextFieldTest, AnAlertWithAFieldGivesTheKeysBackWhenItGoes) {
  auto screen = KeyScreen::create();
  window->setRootViewController(screen);
  testsupport::runUntilIdle();
  testsupport::TouchDriver driver(window);
  for (const std::string answer : {"Cancel", "Save"}) {
    SCOPED_TRACE(answer);
    ASSERT_TRUE(screen->becomeFirstResponder());
    auto alert = AlertController::create("New Group", "", AlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler([](TextField&) {});
    alert->addAction(AlertAction::create("Cancel", AlertActionStyle::Cancel));
    alert->addAction(AlertAction::create("Save", AlertActionStyle::Default));
    screen->presentViewController(alert, true);
    testsupport::runUntilIdle();
    EXPECT_EQ(window->firstResponder(), alert->textFields()[0].get());

    screen->began.clear();
    ASSERT_TRUE(alert->pressActionWithTitle(answer));
    testsupport::runUntilIdle();
    EXPECT_EQ(window->firstResponder(), screen.get());
    driver.pressKey("z");
    EXPECT_EQ(screen->began, std::vector<std::string>{"z"});
  }
}

// The middle of the row showing the action's title, in window points.
Point RowOf(AlertController& alert, const std::string& title) {
  std::vector<std::shared_ptr<View>> views{alert.view()};
  while (!views.empty()) {
    auto view = views.back();
    views.pop_back();
    if (auto label = std::dynamic_pointer_cast<Label>(view); label && label->text() == title)
      return label->convertPointToView({label->bounds().width() / 2, label->bounds().height() / 2}, nullptr);
    views.insert(views.end(), view->subviews().begin(), view->subviews().end());
  }
  ADD_FAILURE() << "no row " << title;
  return {};
}

// A finger on an action's row presses the action, as the test's press does: a disabled
// one stays up, an enabled one dismisses the alert and runs its handler.
TEST_F(AlertTextFieldTest, AFingerOnAnActionsRowPressesIt) {
  testsupport::VirtualClock clock;
  testsupport::TouchDriver driver(window);
  for (const std::string tapped : {"Cancel", "Save"}) {
    SCOPED_TRACE(tapped);
    auto alert = AlertController::create("New Group", "", AlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler([](TextField&) {});
    std::vector<std::string> pressed;
    auto save =
        AlertAction::create("Save", AlertActionStyle::Default, [&](AlertAction&) { pressed.push_back("Save"); });
    alert->addAction(
        AlertAction::create("Cancel", AlertActionStyle::Cancel, [&](AlertAction&) { pressed.push_back("Cancel"); }));
    alert->addAction(save);
    alert->enableActionWhileTextFieldValid(save, 0, [](const std::string& text) { return !text.empty(); });
    root->presentViewController(alert, true);
    testsupport::runUntilIdle();

    driver.tap(RowOf(*alert, "Save"));
    testsupport::runUntilIdle();
    EXPECT_TRUE(pressed.empty());
    EXPECT_EQ(root->presentedViewController(), alert);

    if (tapped == "Save") driver.typeText("Port");
    driver.tap(RowOf(*alert, tapped));
    testsupport::runUntilIdle();
    EXPECT_EQ(pressed, std::vector<std::string>{tapped});
    EXPECT_FALSE(root->presentedViewController());
  }
}

}  // namespace
}  // namespace ui
