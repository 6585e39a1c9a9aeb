// The about screen: the product's name and version, the year line, credits that flip
// one after another while the screen is shown, links to the team's and the product's
// web sites and to the support address, and the legal notices. A downward swipe of two
// fingers on the hidden area at the bottom opens the debug screen. The screen's
// presenter puts it in a navigation controller.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/toolkit/OVViewController.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"

class AboutViewController : public OVViewController {
 public:
  // One credit is shown this long, and the flip to the next one takes this long.
  static constexpr double kFlipInterval = 2.6;
  static constexpr double kFlipDuration = 0.85;
  static constexpr char kProductURL[] = "https://orvanta.app";
  static constexpr char kCompanyURL[] = "https://orvanta.app/team";
  static constexpr char kSupportMailURL[] = "mailto:support@orvanta.app";

  static std::shared_ptr<AboutViewController> create();
  std::string className() const override { return "AboutViewController"; }
  bool shouldAutorotate() const override { return true; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void viewDidLayoutSubviews() override;

  // Starts the repeating timer that flips the credits.
  void waitAndFlip();
  // Shows the next credit, after the last the first.
  void flip();
  void companyClicked();
  void appLogoClicked();
  void emailClicked();
  void legalClicked();
  // A recognised swipe on the hidden area pushes the debug screen.
  void handleSwipe(ui::GestureRecognizer& recognizer);

  // The credits, and the heading each one stands under.
  const std::vector<std::string>& credits() const { return credits_; }
  const std::vector<std::string>& creditHeadings() const { return creditHeadings_; }
  uint64_t loc() const { return loc_; }
  const std::shared_ptr<ns::Timer>& timer() const { return timer_; }
  const std::shared_ptr<ui::Label>& creditsLabel() const { return creditsLabel_; }
  const std::shared_ptr<ui::Label>& creditHeadingLabel() const { return creditHeadingLabel_; }
  const std::shared_ptr<ui::View>& creditsView() const { return creditsView_; }
  const std::shared_ptr<ui::Label>& copyrightLabel() const { return copyrightLabel_; }
  const std::shared_ptr<ui::Label>& versionLabel() const { return versionLabel_; }
  const std::shared_ptr<ui::View>& unlockDebugView() const { return unlockDebugView_; }
  const std::shared_ptr<ui::View>& appIconView() const { return appIconView_; }
  const std::shared_ptr<ui::Button>& companyButton() const { return companyButton_; }
  const std::shared_ptr<ui::Button>& emailButton() const { return emailButton_; }

 protected:
  AboutViewController() = default;
  friend class ui::ViewController;
  void initialize() override;

 private:
  void buildViews();
  // The credit at loc_ and its heading in their labels.
  void showCredit();

  std::shared_ptr<ui::View> bannerView_;
  std::shared_ptr<ui::Label> creditsLabel_;
  std::shared_ptr<ui::Label> creditHeadingLabel_;
  std::shared_ptr<ui::View> creditsView_;
  std::shared_ptr<ui::Label> copyrightLabel_;
  std::shared_ptr<ui::Label> versionLabel_;
  std::shared_ptr<ui::View> unlockDebugView_;
  std::shared_ptr<ui::View> appIconView_;
  std::shared_ptr<ui::Button> companyButton_;
  std::shared_ptr<ui::Button> emailButton_;
  std::shared_ptr<ns::Timer> timer_;
  std::vector<std::string> credits_;
  std::vector<std::string> creditHeadings_;
  uint64_t loc_ = 0;
};
