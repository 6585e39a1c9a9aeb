// The pin, listing and photo screens reached from the launched application: the delegate
// makes them by kind, draws the pin chooser's markers with the map screen, and keeps the
// user's photo library in the home's Pictures folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPin.h"
#include "app/objects/screens/ListingDetailViewController.h"
#include "app/objects/screens/PinDetailViewController.h"
#include "platform/ns/Sandbox.h"
#include "platform/photos/FolderAssetSource.h"
#include "tests/app/shell/LaunchedDelegate.h"

namespace {

using PinScreensReachTest = VexilAppDelegateTest;

TEST_F(PinScreensReachTest, PinsAndListingsOpenTheirScreensWhosePicksReachTheMap) {
  photos::setAssetSource(nullptr);
  makeSandbox();
  launch();
  runChain();

  RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, {1, 1}, "Reached");
  auto screen = std::dynamic_pointer_cast<PinDetailViewController>(delegate->viewControllerForObject(pin.get()));
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->pin(), pin.get());
  EXPECT_EQ(screen->userObjectSelectorDelegate(), delegate->objectSelector());

  // Track markers have no screen.
  RefPtr<UserPin> marker = CreateUserPin(UserPin::kTrackMarker, {1, 1}, "Marker");
  EXPECT_FALSE(delegate->viewControllerForObject(marker.get()));

  RefPtr<UserListing> listing(new UserListing);
  listing->name = "Place";
  auto listingScreen = delegate->viewControllerForObject(listing.get());
  ASSERT_TRUE(listingScreen);
  EXPECT_EQ(listingScreen->className(), "ListingDetailViewController");

  // The photo library is the home's Pictures folder.
  auto library = std::dynamic_pointer_cast<photos::FolderAssetSource>(photos::assetSource());
  ASSERT_TRUE(library);
  EXPECT_EQ(std::filesystem::path(library->root()), std::filesystem::path(ns::Sandbox::home()) / "Pictures");
  photos::setAssetSource(nullptr);
}

TEST_F(PinScreensReachTest, TheIconChooserDrawsMarkersWithTheMapScreen) {
  makeSandbox();
  launch();
  runChain();
  RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, {1, 1}, "Saved");
  EXPECT_TRUE(UDBHelper::sharedHelper().addObjectToGroup(pin.get(), UDBHelper::sharedHelper().favorites()));
  auto screen = std::dynamic_pointer_cast<PinDetailViewController>(delegate->viewControllerForObject(pin.get()));
  ASSERT_TRUE(screen);
  screen->view();
  screen->reloadData(true);
  auto path = screen->model()->indexPathForKey(PinDetailViewController::kIconSymbol);
  ASSERT_TRUE(path);
  screen->cellForRowAtIndexPath(screen->tableView().get(), *path);
  ASSERT_TRUE(screen->iconPicker());
  ASSERT_EQ(screen->iconPicker()->images().size(), PinDetailViewController::kStandardIconCount);
  for (const auto& image : screen->iconPicker()->images()) EXPECT_TRUE(image);
  screen->setObject(nullptr);
  photos::setAssetSource(nullptr);
}

}  // namespace
