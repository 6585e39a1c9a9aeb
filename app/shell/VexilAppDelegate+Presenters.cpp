/*
 * Shows the application's main screens and runs its sharing flows. Screens from other parts come
 * out of maker functions, and presentMade shows the result, or a message when the maker is absent;
 * the contact table, map legend, legal page and guide tabs are put together here and handed to the
 * same host call. The sharing flows first close the menu, then end in share with an object, a
 * picture or neither. Work that runs later carries a weak copy of alive_ and does nothing once the
 * component is gone. The location flow also keeps a program-wide flag, a timer and a request
 * number, and a fix, a timeout and a refusal all finish it through endShareLocationWait.
 */
#include "app/shell/VexilAppDelegate+Presenters.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/base/String+NSStringExtras.h"
#include "app/datasets/Dataset.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/ActionTableViewController.h"
#include "app/toolkit/HTMLViewController.h"
#include "app/toolkit/OVTabBarController.h"
#include "app/toolkit/UIImage+Extras.h"
#include "base/Logging.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

using Info = ActionTableViewCellInfo;
using Section = ActionTableViewSectionInfo;

// One request program-wide, whoever asks.
bool g_shareLocationWaiting = false;

// Message keys for a failed wait: the first is shown when the timer runs out, the second when
// permission is already refused at the start or the refusal arrives during the wait.
constexpr const char* kShareLocationNoFix = "ShareLocation.NoFix";
constexpr const char* kShareLocationRefused = "ShareLocation.Refused";

// Reads the whole picture into memory, in binary mode so that no byte is translated. A file that
// cannot be opened gives null, which the caller accepts as a row without a picture.
std::shared_ptr<ui::Image> LegendIcon(const Dataset& dataset, const std::string& item) {
  std::ifstream in(dataset.localResourcePathWithFilename(item + ".png"), std::ios::binary);
  if (!in) return nullptr;
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a string.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ui::Image::imageWithData(bytes, PresentersComponent::kLegendIconScale);
}

}  // namespace

PresentersComponent::PresentersComponent(PresentersHost& host) : host_(host) {}

// The waiting flag is shared by the whole program, so it is cleared only when this component holds
// the timer, that is, when the wait is its own. Without this an unfinished wait would block later
// requests for good.
PresentersComponent::~PresentersComponent() {
  *alive_ = false;
  if (shareLocationTimer_) {
    shareLocationTimer_->invalidate();
    g_shareLocationWaiting = false;
  }
}

// ---- Screens made elsewhere.

void PresentersComponent::presentMade(const std::function<ViewControllerPtr()>& maker, const char* nameKey) {
  // An empty maker and a maker that returns null are treated differently: the first is logged and
  // reported with the screen's localized name put in place of %@, the second shows nothing at all.
  if (!maker) {
    LOG(INFO) << "No screen to show for " << nameKey;
    host_.app().presentLocalizedMessage(
        stringWithArgString(LocalizedString("Presenters.ScreenMissing"), "%@", LocalizedString(nameKey)));
    return;
  }
  if (auto screen = maker()) host_.app().presentViewControllerFromMenu(screen);
}

void PresentersComponent::presentOfflineMapsViewController() { presentMade(screens_.offlineMaps, "Sidebar.Maps"); }

void PresentersComponent::presentFavoritesViewControllerForType(int64_t kind) {
  // The lambda that binds the kind would make a non-empty function even around a missing maker,
  // and the call inside it would then throw. Wrapping only a real maker leaves this one empty, so
  // presentMade can report it.
  std::function<ViewControllerPtr()> maker;
  if (screens_.favorites) maker = [this, kind] { return screens_.favorites(kind); };
  presentMade(maker, "Sidebar.Favorites");
}

void PresentersComponent::presentGroupsViewController() { presentMade(screens_.groups, "Sidebar.Groups"); }

void PresentersComponent::presentSearchViewControllerAllMaps() { presentMade(screens_.allMaps, "Sidebar.Maps"); }

void PresentersComponent::presentSearchViewControllerRecents() {
  presentMade(screens_.recents, "Sidebar.Search.Recents");
}

void PresentersComponent::presentSearchViewControllerNearby() { presentMade(screens_.nearby, "Sidebar.Search.Nearby"); }

void PresentersComponent::presentSearchViewControllerAddress() {
  if (host_.app().presentLocalizedNetworkErrorMessageIfNeeded(std::string("Search.Addresses.Unavailable"))) return;
  presentMade(screens_.addressForm, "Sidebar.Search.Online");
}

void PresentersComponent::presentSearchViewControllerContacts() {
  presentMade(screens_.contacts, "Sidebar.Search.Contacts");
}

void PresentersComponent::presentSearchViewControllerCoordinates() {
  presentMade(screens_.coordinates, "Sidebar.Search.Coordinates");
}

// Three cases: no value means no guides and gives a message, exactly one title opens that article
// directly, and any other count, zero included, gives the tabs.
void PresentersComponent::presentGuidesViewController() {
  std::optional<std::vector<std::string>> titles = host_.guideTitles();
  if (!titles) {
    host_.app().presentLocalizedMessage("Guides.NotInstalled");
    return;
  }
  if (titles->size() == 1) {
    if (!screens_.guideArticle) {
      // Passing null makes an empty maker, used here just for the log line and the message.
      presentMade(nullptr, "Sidebar.Guides");
      return;
    }
    auto screen = screens_.guideArticle();
    if (!screen) return;
    // The screen is presented before the article is opened in it, the order openGuideArticle
    // expects. Without that hook the screen is still shown, with no article opened from here.
    host_.app().presentViewControllerFromMenu(screen);
    if (screens_.openGuideArticle) screens_.openGuideArticle(*screen, titles->front());
    return;
  }
  // Both makers are checked before any tab is built, because the list fills one tab and
  // userArticles the other two.
  if (!screens_.guidesList || !screens_.userArticles) {
    presentMade(nullptr, "Sidebar.Guides");
    return;
  }
  struct Tab {
    ViewControllerPtr screen;
    const char* title;
    const char* image;
  };
  // The strings given to userArticles are user defaults keys, not titles, so changing them would
  // point the tabs at other stored lists.
  const Tab tabs[] = {{screens_.guidesList(), "Guides.AllArticles.Title", "info-guide"},
                      {screens_.userArticles("Recents"), "Guides.Recents.Title", "info-guide-recent"},
                      {screens_.userArticles("Favorites"), "Guides.Favorites.Title", "info-guide-fav"}};
  std::vector<ViewControllerPtr> screens;
  for (const Tab& tab : tabs) {
    // One null screen gives up the whole set. Nothing has been presented by then, so no partial
    // tab bar appears.
    if (!tab.screen) return;
    tab.screen->tabBarItem()->setTitle(LocalizedString(tab.title));
    tab.screen->tabBarItem()->setImage(ui::Image::named(tab.image));
    screens.push_back(tab.screen);
  }
  auto tabBar = OVTabBarController::create();
  // It reopens on the tab used last.
  tabBar->setRestorationIdentifier("Guides");
  tabBar->setViewControllers(std::move(screens));
  host_.app().presentViewControllerFromMenu(tabBar);
}

// ---- The sidebar.

void PresentersComponent::presentOmniSearch() {
  std::weak_ptr<bool> alive = alive_;
  host_.showSidebarWithOffscreenAction([this, alive] {
    if (!alive.lock()) return;
    // The menu is looked up when the action runs, not when it is queued, since it may be null or
    // another one by then.
    if (HostedMenu* menu = host_.menu()) menu->activateOmniSearch();
  });
}

void PresentersComponent::presentMenu() {
  std::weak_ptr<bool> alive = alive_;
  host_.showSidebarWithOffscreenAction([this, alive] {
    if (!alive.lock()) return;
    if (HostedMenu* menu = host_.menu()) menu->setRetracted(false);
  });
}

// ---- Built here.

void PresentersComponent::share(UserObject* object, std::shared_ptr<ui::Image> image) {
  // Unlike presentMade, a missing share flow is only logged; the user sees no message.
  if (!screens_.share) {
    LOG(INFO) << "No share flow";
    return;
  }
  screens_.share(object, std::move(image));
}

void PresentersComponent::presentExportViewController() {
  // The sheet comes once the menu has gone, so that it is presented over the map.
  std::weak_ptr<bool> alive = alive_;
  host_.app().closeMenuAnimatedCompletion(true, [this, alive] {
    // Both arguments null ask the flow for all user data.
    if (alive.lock()) share(nullptr, nullptr);
  });
}

std::shared_ptr<ActionTableViewController> PresentersComponent::makeContactViewController() {
  // Outside addresses leave the application: they are asked about like every other link.
  auto open = [](std::string address) {
    return [address = std::move(address)](Info&) { sharedAppDelegate().launchExternalURL(address); };
  };
  auto instagram = [](Info&) {
    auto application = ui::Application::sharedApplication();
    // Checked at each tap rather than when the table is built, so installing or removing the
    // application in between is noticed. With no application object the web address is used.
    const bool app = application && application->canOpenURL(kInstagramAppAddress);
    sharedAppDelegate().launchExternalURL(app ? kInstagramAppAddress : kInstagramAddress);
  };
  auto table = ActionTableViewController::create();
  table->setTitle(LocalizedString("Settings.Contact.Title"));
  table->setSections({Section::infoWithTitleAndItems(
      std::nullopt, {Info::infoWithNameAction("Settings.Contact.FAQ", open(kFAQAddress)),
                     Info::infoWithNameAction("Settings.Contact.Forum", open(kForumAddress)),
                     Info::infoWithNameAction("Settings.Contact.Website", open(kWebsiteAddress)),
                     Info::infoWithNameAction("Settings.Contact.Email", open(kSupportMailAddress)),
                     Info::infoWithNameAction("Settings.Contact.AppStore", open(kStoreAddress)),
                     Info::infoWithNameAction("Settings.Contact.Facebook", open(kFacebookAddress)),
                     Info::infoWithNameAction("Settings.Contact.Twitter", open(kTwitterAddress)),
                     Info::infoWithNameAction("Settings.Contact.Instagram", instagram)})});
  return table;
}

void PresentersComponent::presentContactViewController() {
  host_.app().presentViewControllerFromMenu(makeContactViewController());
}

std::shared_ptr<ActionTableViewController> PresentersComponent::makeMapLegendViewController() {
  std::shared_ptr<Dataset> dataset = host_.legendDataset();
  // Each step yields null when the one before it did or when the value has another type, so the
  // single test below covers a missing dataset, a missing legend and a malformed one. The local
  // dataset pointer keeps the values alive while the table is built from them.
  const ns::Value* legend = dataset ? dataset->infoForKey("legend") : nullptr;
  const ns::Value* sectionsValue = legend ? legend->find("sections") : nullptr;
  const ns::Value* itemsValue = legend ? legend->find("items") : nullptr;
  const ns::Value::Array* sectionNames = sectionsValue ? sectionsValue->asArray() : nullptr;
  const ns::Value::Dictionary* items = itemsValue ? itemsValue->asDictionary() : nullptr;
  if (!sectionNames || !items) {
    host_.app().presentLocalizedMessage("Settings.MapLegend.NotSupported");
    return nullptr;
  }
  std::vector<Section::Ref> sections;
  // The sections array sets the order on screen; the items dictionary is only looked up by name. A
  // section "Roads" with an item "Path" gives the title key "Legend.Roads", the row key
  // "Legend.Roads.Path" and the picture "Path.png". Entries that are not strings are skipped.
  for (const ns::Value& each : *sectionNames) {
    const std::string* section = each.asString();
    if (!section) continue;
    const std::string prefix = "Legend." + *section;
    std::vector<Info::Ref> rows;
    auto found = items->find(*section);
    // A section with no item array is still added below, with a title and no rows.
    if (found != items->end() && found->second.asArray()) {
      for (const ns::Value& value : *found->second.asArray()) {
        const std::string* item = value.asString();
        if (!item) continue;
        // A missing picture gives a row without icon.
        rows.push_back(Info::infoWithNameIcon(prefix + "." + *item, LegendIcon(*dataset, *item)));
      }
    }
    sections.push_back(Section::infoWithTitleAndItems(prefix, rows));
  }
  auto table = ActionTableViewController::create();
  table->setTitle(LocalizedString("Settings.MapLegend.Title"));
  table->setSections(sections);
  return table;
}

void PresentersComponent::presentMapLegendViewController() {
  // Null means the message has already been shown, so there is nothing more to report.
  if (auto table = makeMapLegendViewController()) host_.app().presentViewControllerFromMenu(table);
}

void PresentersComponent::presentLegalViewController() {
  auto page = HTMLViewController::create();
  host_.app().presentViewControllerFromMenu(page);
  // If the bundle lacks the page, an empty path is passed on; the screen has been presented either
  // way.
  const std::optional<std::string> path = ns::Bundle::mainBundle()->pathForResourceOfType("legal", "html");
  page->loadHTMLFileWithTitle(path.value_or(""), LocalizedString("Settings.Legal.Title"));
}

// ---- Sharing the current location.

bool PresentersComponent::shareLocationWaiting() { return g_shareLocationWaiting; }

// Ends the wait for every outcome; a null message ends it silently. Raising the number makes
// callbacks of the ended request stale: request 1 times out, the number becomes 2, and a fix that
// arrives later still carries 1 and is ignored. The next request then gets 3.
void PresentersComponent::endShareLocationWait(const char* message) {
  if (shareLocationTimer_) shareLocationTimer_->invalidate();
  shareLocationTimer_.reset();
  ++shareLocationRequest_;
  g_shareLocationWaiting = false;
  if (message) host_.app().presentLocalizedMessage(message);
}

void PresentersComponent::locationRefused() {
  // The flag alone could belong to another component's wait; the timer shows that this one is
  // waiting.
  if (g_shareLocationWaiting && shareLocationTimer_) endShareLocationWait(kShareLocationRefused);
}

void PresentersComponent::presentShareCurrentLocationViewController() {
  if (g_shareLocationWaiting) return;
  std::weak_ptr<bool> alive = alive_;
  host_.app().closeMenuAnimatedCompletion(true, [this, alive] {
    // A second request may have got here first while the menu closed.
    if (!alive.lock() || g_shareLocationWaiting) return;
    if (host_.locationAuthorizationRefused()) {
      host_.app().presentLocalizedMessage(kShareLocationRefused);
      return;
    }
    // The flag, the number and the timer are all in place before the location task is added, so a
    // fix delivered at once would already find a complete wait to end.
    g_shareLocationWaiting = true;
    const uint64_t request = ++shareLocationRequest_;
    // Without a fix the wait would never end, and the feature would stay dead.
    shareLocationTimer_ = ns::Timer::scheduledTimer(kShareLocationPatience, false, [this, alive, request](ns::Timer&) {
      if (alive.lock() && request == shareLocationRequest_) endShareLocationWait(kShareLocationNoFix);
    });
    host_.addLocationTask([this, alive, request](Vec2Cd position) {
      if (!alive.lock() || request != shareLocationRequest_) return;
      // The wait ends before sharing starts, which stops the timer and lets a new request in while
      // the share flow is up.
      endShareLocationWait(nullptr);
      const Vec2Ci location{static_cast<uint32_t>(position.x), static_cast<uint32_t>(position.y)};
      // This reference is dropped when the task returns, so a share flow that goes on longer must
      // hold its own.
      RefPtr<UserPin> pin(CreateUserPin(0, location, LocalizedString("ShareLocation.CurrentLocation")));
      share(pin.get(), nullptr);
    });
  });
}

// ---- Sharing a picture of the map.

void PresentersComponent::presentShareMapScreenshotViewController() {
  std::weak_ptr<bool> alive = alive_;
  host_.app().closeMenuAnimatedCompletion(true, [this, alive] {
    if (!alive.lock()) return;
    HostedMapScreen* screen = host_.mapScreen();
    std::shared_ptr<ui::View> sidebar = host_.sidebarView();
    // Remembered so that the status bar comes back only if it was visible before. It can be true
    // only with a screen, which is why the line that hides it has no null check of its own.
    const bool statusBar = screen && screen->statusBarVisible();
    if (screen) screen->setOverlaysVisible(false);
    if (sidebar) sidebar->setHidden(true);
    if (statusBar) screen->setStatusBarVisible(false);
    if (screen) screen->adjustOverlayFramesAnimated(false);
    host_.app().mapViewSetNeedsDisplay();
    // The next turn, once the map has drawn without them.
    dispatch::async(dispatch::mainQueue(), [this, alive, sidebar, statusBar] {
      if (!alive.lock()) return;
      std::shared_ptr<ui::Window> window = host_.window();
      // The picture must be taken before the lines below bring the overlays back, or they would
      // appear in it.
      std::shared_ptr<ui::Image> image = window ? imageFromViewSafeAndSlow(*window, false) : nullptr;
      // Fetched again because the raw pointer from the previous turn may no longer be valid; the
      // sidebar is held by a shared pointer and can be carried over.
      HostedMapScreen* screen = host_.mapScreen();
      if (screen) screen->setOverlaysVisible(true);
      if (sidebar) sidebar->setHidden(false);
      if (statusBar && screen) screen->setStatusBarVisible(true);
      if (screen) screen->adjustOverlayFramesAnimated(false);
      host_.app().mapViewSetNeedsDisplay();
      share(nullptr, std::move(image));
    });
  });
}
