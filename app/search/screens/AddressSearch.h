// The address search: a form of four fields (street, city, region, country) that starts
// filled with the city at the map centre, and the list of the addresses the platform
// geocoder finds for the joined text, each a new unsaved pin of the address-result kind.
// A picked pin goes to the screens' selector delegate, normally the application delegate.
//
// Thread safety: main thread only; the geocoder answers on the main queue, possibly after
// the results screen has left the screen, which it then ignores.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserObjectSelector.h"
#include "app/toolkit/OVTableViewController.h"
#include "app/toolkit/OVViewController.h"
#include "base/RefCounted.h"
#include "platform/ui/TextField.h"

class UserPin;
namespace ui {
class Button;
}

class AddressResultsViewController : public OVTableViewController, public UserObjectSelector {
 public:
  static std::shared_ptr<AddressResultsViewController> create();
  std::string className() const override { return "AddressResultsViewController"; }

  void viewDidLoad() override;
  // The list starts below the navigation bar instead of under it.
  void viewDidLayoutSubviews() override;
  // Clears the results and geocodes the text, unless there is no network.
  void performSearch(const std::string& query);
  void selectObject(UserObject* object);

  const std::vector<RefPtr<UserPin>>& results() const { return results_; }
  bool searchFinished() const { return searchFinished_; }
  void setUserObjectSelectorDelegate(std::shared_ptr<UserObjectSelectorDelegate> delegate) override {
    selectorDelegate_ = std::move(delegate);
  }
  const std::shared_ptr<UserObjectSelectorDelegate>& userObjectSelectorDelegate() const { return selectorDelegate_; }

  int64_t numberOfSectionsInTableView(ui::TableView*) override { return 1; }
  int64_t numberOfRowsInSection(ui::TableView*, int64_t section) override;
  std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;
  void didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) override;

 protected:
  AddressResultsViewController() = default;
  friend class ui::ViewController;
  void initialize() override;

 private:
  std::vector<RefPtr<UserPin>> results_;
  bool searchFinished_ = true;
  std::shared_ptr<UserObjectSelectorDelegate> selectorDelegate_;
};

class AddressFormViewController : public OVViewController, public ui::TextFieldDelegate, public UserObjectSelector {
 public:
  static std::shared_ptr<AddressFormViewController> create();
  std::string className() const override { return "AddressFormViewController"; }

  // The text the search gives the geocoder: the four fields joined by ", " (empty ones
  // included), with " of America" after a country of exactly "United States".
  static std::string QueryText(const std::string& street, const std::string& city, const std::string& region,
                               const std::string& country);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // The street field takes the keyboard once the form is in its window.
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override;
  void setDefaultCity();
  // The results screen it pushed (null without a navigation controller to push on).
  std::shared_ptr<AddressResultsViewController> doSearch();
  void back();
  bool textFieldShouldReturn(ui::TextField* field) override;

  const std::string& street() const { return street_; }
  void setStreet(std::string street) { street_ = std::move(street); }
  void setUserObjectSelectorDelegate(std::shared_ptr<UserObjectSelectorDelegate> delegate) override {
    selectorDelegate_ = std::move(delegate);
  }
  const std::shared_ptr<UserObjectSelectorDelegate>& userObjectSelectorDelegate() const { return selectorDelegate_; }

  const std::shared_ptr<ui::TextField>& streetField() const { return streetField_; }
  const std::shared_ptr<ui::TextField>& cityField() const { return cityField_; }
  const std::shared_ptr<ui::TextField>& regionField() const { return regionField_; }
  const std::shared_ptr<ui::TextField>& countryField() const { return countryField_; }
  const std::shared_ptr<ui::Button>& searchButton() const { return searchButton_; }

 protected:
  AddressFormViewController() = default;
  friend class ui::ViewController;
  void initialize() override;

 private:
  std::shared_ptr<ui::View> formView_;
  std::shared_ptr<ui::TextField> streetField_, cityField_, regionField_, countryField_;
  std::shared_ptr<ui::Button> searchButton_;
  bool defaultCityWasSet_ = false;
  std::string street_;
  std::shared_ptr<UserObjectSelectorDelegate> selectorDelegate_;
};
