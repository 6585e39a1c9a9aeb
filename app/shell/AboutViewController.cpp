/*
 * Builds the about screen in code, sizes it by hand and runs its credits. initialize() fills two
 * vectors that share one index, viewDidLoad() creates the views and their texts, and
 * viewDidLayoutSubviews() places them on each layout pass. The credits run between
 * viewWillAppear(), which goes back to the first one and starts a repeating timer, and
 * viewDidDisappear(), which stops it; each tick in between moves loc_ on and refills the two
 * labels. Taps and the swipe come back through callbacks that hold the controller weakly and do
 * nothing once it is gone.
 */
#include "app/shell/AboutViewController.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "app/base/DeviceIdiom.h"
#include "app/base/ExternalURL.h"
#include "app/base/Localization.h"
#include "app/shell/OVDebugViewController.h"
#include "app/settings/AppConstants.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/UIButton+OVStyle.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIView+Extras.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Clock.h"
#include "platform/ns/Format.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/VisualEffectView.h"

namespace {

// The layout: a dark banner with the icon, the name and the year, then the credits, the
// links, and the hidden area that takes the debug swipe below them.
constexpr double kBannerHeight = 220;
constexpr double kIconSize = 88;
// The positions of the icon, the version and the year line count from the banner's top edge and
// must stay in step: the icon ends at 24 + 88 = 112, the version runs from 124 to 156 and the year
// line from 160 to 184, within the banner's 220 points.
constexpr double kIconTop = 24;
constexpr double kVersionTop = 124;
constexpr double kVersionHeight = 32;
constexpr double kCopyrightTop = 160;
constexpr double kCopyrightHeight = 24;
constexpr double kSideMargin = 20;
constexpr double kContentMaxWidth = 420;
// Unlike the tops above, kCreditsTop, kButtonTop and kUnlockTop are gaps below the element before,
// not positions.
constexpr double kCreditsTop = 28;
constexpr double kCreditHeadingHeight = 22;
constexpr double kCreditsHeight = 72;
constexpr double kButtonTop = 24;
constexpr double kButtonHeight = 44;
constexpr double kButtonGap = 12;
constexpr double kUnlockTop = 16;
constexpr double kEmailCornerRadius = 4;
constexpr double kVersionFontSize = 24;
constexpr double kCopyrightFontSize = 15;
constexpr double kCreditsFontSize = 19;
constexpr double kCreditHeadingFontSize = 15;
// A share of the icon's side: 0.22 × 88 gives a corner radius of 19.36 points.
constexpr double kIconCornerRatio = 0.22;

// Not localized: names and the team's own words. Each credit flips in under the heading it
// belongs to, so that a heading never stands alone with nothing under it.
struct CreditLine {
  const char* heading;
  const char* credit;
};
const std::vector<CreditLine>& CreditLines() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const std::vector<CreditLine> lines = {
      {"Produced & Engineered By", "The Orvanta Team"},
      {"With Many Thanks To", "OpenStreetMap"},
      {"With Many Thanks To", "Public-domain small-scale map data"},
      {"With Many Thanks To", "Wikipedia"},
      {"With Many Thanks To", "Wikivoyage"},
      {"With Many Thanks To", "The open geographical place-name database"},
  };
  return lines;
}

// The product's icon, drawn: a rounded square in the tint colour with a white map pin.
class AboutIconView : public ui::View {
 public:
  static std::shared_ptr<AboutIconView> create() { return make<AboutIconView>(); }
  std::string className() const override { return "AboutIconView"; }
  void drawRect(ui::GraphicsContext& context, ui::Rect) override {
    const ui::Rect b = bounds();
    // The picture fills a square of the shorter side, anchored at the top left, and all further
    // measures are shares of that side, so it scales with the view.
    const double s = std::min(b.size.width, b.size.height);
    context.setFillColor(*ovTintColor());
    context.beginPath();
    context.addRoundedRect({{0, 0}, {s, s}}, s * kIconCornerRatio);
    context.fillPath();
    // The pin: a circle whose lower half runs into a point.
    const double r = s * 0.2;
    // With a side of 88, r is 17.6, the centre lies at (44, 35.2) and the tip of the pin at y =
    // 72.16.
    const ui::Point c{s / 2, s * 0.4};
    context.setFillColor(*ui::Color::whiteColor());
    context.beginPath();
    context.addArc(c, r, 0, 3.14159265358979, true);
    context.addLineToPoint({c.x, s * 0.82});
    // Closing joins the tip to the start of the arc, which gives the pin its second straight edge.
    context.closePath();
    context.fillPath();
    context.setFillColor(*ovTintColorDarkBlue());
    // The dot's radius is 0.42 r, so its box starts that far up and left of the centre and is 0.84
    // r wide.
    context.fillEllipseInRect({{c.x - r * 0.42, c.y - r * 0.42}, {r * 0.84, r * 0.84}});
  }

 protected:
  AboutIconView() = default;
  friend class ui::View;
};

// Sets the look only: the caller adds the text, and the frame comes from viewDidLayoutSubviews().
std::shared_ptr<ui::Label> CentredLabel(double fontSize, bool bold, std::shared_ptr<const ui::Color> color) {
  auto label = ui::Label::create();
  label->setFont(bold ? ui::Font::boldSystemFontOfSize(fontSize) : ui::Font::systemFontOfSize(fontSize));
  label->setTextColor(std::move(color));
  label->setTextAlignment(ui::TextAlignment::Center);
  return label;
}

int CurrentYear() {
  const std::time_t now = static_cast<std::time_t>(ns::Clock::current()->wallNow());
  std::tm local{};
  // The year is that of the device's time zone, so around New Year it can differ from the UTC
  // year. tm_year counts from 1900: 126 gives 2026.
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

std::string Uppercase(std::string text) {
  // toupper is undefined for negative values, which a plain char can hold for bytes above 127,
  // hence the cast to unsigned char. The text is changed byte by byte, so this suits ASCII names.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::shared_ptr<AboutViewController> AboutViewController::create() { return make<AboutViewController>(); }

void AboutViewController::initialize() {
  OVViewController::initialize();
  setTitle(LocalizedString("Settings.About.Title"));
  // shared_from_this() needs a shared_ptr that already owns the object, so this cannot move into
  // the constructor.
  std::weak_ptr<AboutViewController> weak = std::static_pointer_cast<AboutViewController>(shared_from_this());
  navigationItem()->setRightBarButtonItem(ui::BarButtonItem::createWithTitle(
      LocalizedString("Sidebar.Info.Legal"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->legalClicked();
      }));
  // Both vectors grow together, so that one index finds a credit and its heading; showCredit()
  // relies on their equal length.
  for (const CreditLine& line : CreditLines()) {
    creditHeadings_.emplace_back(line.heading);
    credits_.emplace_back(line.credit);
  }
}

void AboutViewController::viewDidLoad() {
  OVViewController::viewDidLoad();
  view()->setBackgroundColor(ovViewControllerMultiLayerBackgroundColor());
  // Has to come before the steps below: the email button, the swipe area and the two labels they
  // use are null until buildViews() has run.
  buildViews();
  if (IsPadDevice()) {
    if (auto* navigation = navigationController()) navigation->navigationBar()->setTranslucent(false);
    blurBackgroundWithStyle(*view(), ui::BlurEffectStyle::Light);
  }
  roundCornerAndMask(*emailButton_, kEmailCornerRadius);

  std::weak_ptr<AboutViewController> weak = std::static_pointer_cast<AboutViewController>(shared_from_this());
  auto swipe = ui::SwipeGestureRecognizer::create(this, [weak](ui::GestureRecognizer& recognizer) {
    if (auto self = weak.lock()) self->handleSwipe(recognizer);
  });
  swipe->setNumberOfTouchesRequired(2);
  swipe->setDirection(ui::SwipeGestureRecognizerDirectionDown);
  unlockDebugView_->addGestureRecognizer(swipe);

  // The line has two colours: the name in capitals and a space in the tint colour, then the
  // version in white.
  ui::AttributedString version(Uppercase(kApplicationName) + " ",
                               {ui::Font::boldSystemFontOfSize(kVersionFontSize), ovTintColor()});
  const std::string* shortVersion =
      ns::Bundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString").asString();
  // Without a version text in the bundle's dictionary the name stands alone.
  version.appendString(shortVersion ? *shortVersion : "",
                       {ui::Font::boldSystemFontOfSize(kVersionFontSize), ui::Color::whiteColor()});
  versionLabel_->setAttributedText(version);

  // Reads the format that buildViews() left in the label and replaces it with the finished line.
  // The format is gone afterwards, so a second run would have no place left for the year.
  copyrightLabel_->setText(ns::format(copyrightLabel_->text(), CurrentYear()));
}

void AboutViewController::buildViews() {
  std::weak_ptr<AboutViewController> weak = std::static_pointer_cast<AboutViewController>(shared_from_this());
  auto root = view();

  bannerView_ = ui::View::create();
  bannerView_->setBackgroundColor(ovTintColorDarkBlue());
  root->addSubview(bannerView_);

  appIconView_ = AboutIconView::create();
  appIconView_->addGestureRecognizer(ui::TapGestureRecognizer::create(this, [weak](ui::GestureRecognizer&) {
    if (auto self = weak.lock()) self->appLogoClicked();
  }));
  bannerView_->addSubview(appIconView_);

  versionLabel_ = CentredLabel(kVersionFontSize, true, ui::Color::whiteColor());
  bannerView_->addSubview(versionLabel_);
  // The year line's text is its format until the screen loads.
  copyrightLabel_ = CentredLabel(kCopyrightFontSize, false, ui::Color::whiteColor());
  copyrightLabel_->setText(LocalizedString("About.Copyright"));
  bannerView_->addSubview(copyrightLabel_);

  creditsView_ = ui::View::create();
  root->addSubview(creditsView_);
  creditHeadingLabel_ = CentredLabel(kCreditHeadingFontSize, false, ovTintColorDark());
  creditHeadingLabel_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  creditsView_->addSubview(creditHeadingLabel_);
  creditsLabel_ = CentredLabel(kCreditsFontSize, true, ovTintColorDarkBlue());
  // A long credit may wrap once, within the 72 - 22 = 50 points that the heading leaves it.
  creditsLabel_->setNumberOfLines(2);
  creditsLabel_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  creditsView_->addSubview(creditsLabel_);

  companyButton_ = ui::Button::create(ui::ButtonType::System);
  companyButton_->setTitle(LocalizedString("About.Company"), ui::ControlStateNormal);
  companyButton_->setTitleColor(ovTintColorDark(), ui::ControlStateNormal);
  setAction(*companyButton_, [weak] {
    if (auto self = weak.lock()) self->companyClicked();
  });
  root->addSubview(companyButton_);

  emailButton_ = ovButtonWithTitle(LocalizedString("About.Email"));
  setAction(*emailButton_, [weak] {
    if (auto self = weak.lock()) self->emailClicked();
  });
  root->addSubview(emailButton_);

  // Gets neither colour nor content, so nothing marks it on the screen; viewDidLoad() attaches the
  // swipe to it.
  unlockDebugView_ = ui::View::create();
  root->addSubview(unlockDebugView_);
}

void AboutViewController::viewDidLayoutSubviews() {
  OVViewController::viewDidLayoutSubviews();
  // A layout pass that comes before buildViews() finds no views to place; the banner stands for
  // all of them, as they are made together.
  if (!bannerView_) return;
  const ui::Rect b = view()->bounds();
  const ui::EdgeInsets safe = view()->safeAreaInsets();
  const double top = safe.top;
  const double width = b.size.width;
  bannerView_->setFrame({{0, top}, {width, kBannerHeight}});
  appIconView_->setFrame({{(width - kIconSize) / 2, kIconTop}, {kIconSize, kIconSize}});
  versionLabel_->setFrame({{kSideMargin, kVersionTop}, {width - 2 * kSideMargin, kVersionHeight}});
  copyrightLabel_->setFrame({{kSideMargin, kCopyrightTop}, {width - 2 * kSideMargin, kCopyrightHeight}});

  // The content keeps its side margins on narrow screens and is capped and centred on wide ones: a
  // width of 390 gives 350 with left = 20, a width of 768 gives 420 with left = 174.
  const double contentWidth = std::min(width - 2 * kSideMargin, kContentMaxWidth);
  const double left = (width - contentWidth) / 2;
  // y runs down the screen and must be advanced in the order of the elements. With a top inset of
  // 47 the credits start at 295, the company button at 391, the email button at 447 and the swipe
  // area at 507.
  double y = top + kBannerHeight + kCreditsTop;
  creditsView_->setFrame({{left, y}, {contentWidth, kCreditsHeight}});
  creditHeadingLabel_->setFrame({{0, 0}, {contentWidth, kCreditHeadingHeight}});
  creditsLabel_->setFrame({{0, kCreditHeadingHeight}, {contentWidth, kCreditsHeight - kCreditHeadingHeight}});
  y += kCreditsHeight + kButtonTop;
  companyButton_->setFrame({{left, y}, {contentWidth, kButtonHeight}});
  y += kButtonHeight + kButtonGap;
  emailButton_->setFrame({{left, y}, {contentWidth, kButtonHeight}});
  y += kButtonHeight + kUnlockTop;
  // The swipe area takes what is left above the bottom inset: 844 - 34 - 507 = 303 points in
  // height. On a screen too short for it the height stops at 0 instead of turning negative.
  unlockDebugView_->setFrame({{0, y}, {width, std::max(0.0, b.size.height - safe.bottom - y)}});
}

void AboutViewController::viewWillAppear(bool animated) {
  OVViewController::viewWillAppear(animated);
  // Each appearance starts over at the first credit, which is put in the labels at once because
  // the timer's first tick comes a whole interval later.
  loc_ = 0;
  showCredit();
  waitAndFlip();
}

void AboutViewController::viewDidDisappear(bool animated) {
  // The timer repeats, so it is invalidated before the pointer is dropped; timer() returns null
  // while the screen is away.
  if (timer_) timer_->invalidate();
  timer_.reset();
  OVViewController::viewDidDisappear(animated);
}

void AboutViewController::waitAndFlip() {
  // Ends a timer that is still running, so that a second call does not leave two of them flipping
  // the credits at double pace.
  if (timer_) timer_->invalidate();
  std::weak_ptr<AboutViewController> weak = std::static_pointer_cast<AboutViewController>(shared_from_this());
  // Ticks come every 2.6 seconds and a flip takes 0.85 of them, so a credit rests for about 1.75
  // seconds.
  timer_ = ns::Timer::scheduledTimer(kFlipInterval, true, [weak](ns::Timer&) {
    if (auto self = weak.lock()) self->flip();
  });
}

void AboutViewController::flip() {
  // The flip itself is the platform's transition; the new text is what it shows.
  ui::View::animate(kFlipDuration, 0, ui::ViewAnimationOptionNone, [this] {
    // Wraps before the labels are read, which keeps loc_ a valid index: with six credits, 5 goes
    // to 6 and at once back to 0.
    if (++loc_ >= credits_.size()) loc_ = 0;
    showCredit();
  });
}

void AboutViewController::showCredit() {
  // Needs loc_ to be below the number of credits, as the index is not checked here.
  creditHeadingLabel_->setText(creditHeadings_[loc_]);
  creditsLabel_->setText(credits_[loc_]);
}

void AboutViewController::companyClicked() { LaunchExternalURL(kCompanyURL); }

void AboutViewController::appLogoClicked() { LaunchExternalURL(kProductURL); }

void AboutViewController::emailClicked() { LaunchExternalURL(kSupportMailURL); }

void AboutViewController::legalClicked() { sharedAppDelegate().presentLegalViewController(); }

void AboutViewController::handleSwipe(ui::GestureRecognizer& recognizer) {
  // Reacts to the end of the gesture alone, so that its other states do not push a screen as well.
  if (recognizer.state() != ui::GestureRecognizerState::Ended) return;
  // Outside a navigation controller there is nothing to push on, and the swipe has no effect.
  if (auto* navigation = navigationController()) navigation->pushViewController(OVDebugViewController::create(), true);
}
