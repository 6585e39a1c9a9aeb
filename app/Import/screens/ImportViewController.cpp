#include "app/Import/screens/ImportViewController.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "app/Import/ImportFile.h"
#include "app/Import/screens/ImportFileText.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPin.h"
#include "app/base/ByteCountFormatter.h"
#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "app/base/LocalizedMessage.h"
#include "app/search/MQGeocoder.h"
#include "app/search/PDBHelper.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/PinIconView.h"
#include "app/toolkit/SelectionTableViewController.h"
#include "app/toolkit/SwatchColorPicker.h"
#include "app/toolkit/UIButton+OVStyle.h"
#include "app/toolkit/UIColor+Color4f.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "base/Color.h"
#include "base/Logging.h"
#include "platform/dispatch/Queue.h"
#include "platform/launcher/TerminationSignals.h"
#include "platform/ns/Format.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace {

constexpr char kFileSection[] = "_file-section";
constexpr char kFileName[] = "_file-name";
constexpr char kFileInfo[] = "_file-info";
constexpr char kFileSkipped[] = "_file-skipped";
constexpr char kFileEncoding[] = "_file-encoding";
constexpr char kOptionsSection[] = "_options-section";
constexpr char kMergeMode[] = "_options-merge-mode";
constexpr char kSingleTrack[] = "_options-single-track";
constexpr char kLineRoute[] = "_options-line-route";
constexpr char kTrackColorSection[] = "_track-color-section";
constexpr char kRouteColorSection[] = "_route-color-section";
constexpr char kIconSection[] = "_icon-section";
constexpr char kActionSection[] = "_action-section";

// More objects than this in one file are imported only when the user says so.
constexpr uint64_t kManyImportedObjects = 100000;

// What becomes of an import when the run is told to end, as the run's last line says.
constexpr char kImportNotStored[] = "the import in progress is not stored";
constexpr char kImportStoredFirst[] = "the import in progress is stored first";

constexpr char kDefaultIcon[] = "marker-pin-small";
constexpr char kDefaultIconColor[] = "#666666";
constexpr double kPickerRowHeight = 36;
constexpr double kIconRowHeight = 112;
constexpr double kActionRowHeight = 70;

// The merge modes the list offers, in its order.
const std::vector<std::pair<int, const char*>> kMergeModes = {
    {3, "Import.MergeMode.Newest"}, {1, "Import.MergeMode.Skip"}, {2, "Import.MergeMode.Replace"}};

std::shared_ptr<const ui::Color> ColorOfText(const std::string& text) {
  Color color;
  color.Parse(text.data(), text.data() + text.size());
  return colorWithColor4f(color);
}

std::string TextOfColor(const std::shared_ptr<const ui::Color>& color) {
  return color ? Color4f(*color).ToHexString() : std::string();
}

std::string TextOfSwatch(const std::shared_ptr<SwatchColorPicker>& picker) {
  return picker && picker->selectedColor() ? TextOfColor(picker->selectedColor()->color()) : std::string();
}

std::shared_ptr<SwatchColorPicker> MakeColorPicker(const std::string& selected) {
  auto picker = SwatchColorPicker::create();
  picker->setDefaultColors();
  picker->setRowCount(SwatchColorPicker::defaultColorsRowCount());
  picker->setSelectedColor(SwatchColor::swatchWithColor(ColorOfText(selected)));
  return picker;
}

// Fills the cell's content with the view, which follows its size.
void FillCell(ui::TableViewCell& cell, const std::shared_ptr<ui::View>& view) {
  view->removeFromSuperview();
  view->setFrame(cell.contentView()->bounds());
  view->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  cell.contentView()->addSubview(view);
}

}  // namespace

std::shared_ptr<ImportViewController> ImportViewController::create() {
  return make<ImportViewController>(ui::TableViewStyle::Grouped);
}

void ImportViewController::viewDidLoad() {
  OVTableViewController::viewDidLoad();
  setTitle(LocalizedString("Import.Title"));
  model_ = QVTableViewModel::modelWithSections({});
  mergeMode_ = 3;
  currentFileIndex_ = -1;
  if (filePaths_.size() > 1) {
    std::weak_ptr<ImportViewController> weak = std::static_pointer_cast<ImportViewController>(shared_from_this());
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::createWithTitle(
        LocalizedString("Import.SkipButton"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
          if (auto self = weak.lock()) self->prepareNextImport();
        }));
  }
}

void ImportViewController::viewDidAppear(bool animated) {
  OVTableViewController::viewDidAppear(animated);
  // Back from the merge-mode list, or from a drag that did not close the screen.
  if (started_) return;
  started_ = true;
  prepareNextImport();
}

void ImportViewController::viewDidDisappear(bool animated) {
  OVTableViewController::viewDidDisappear(animated);
  // A screen pushed over this one (the merge-mode list) is no closing.
  if (pushedOver_) {
    pushedOver_ = false;
    return;
  }
  if (didFinish_) return;
  didFinish_ = true;
  const std::vector<std::string> left = filesLeft();
  if (auto delegate = delegate_.lock()) delegate->importViewControllerDidFinish(*this);
  // Closed (back, Cancel) before the last of several files: those not reached are said,
  // not dropped without a word.
  if (!left.empty()) {
    std::string names;
    for (const std::string& path : left)
      names += (names.empty() ? "" : ", ") + std::filesystem::path(path).filename().string();
    sharedAppDelegate().presentLocalizedMessage(
        LocalizedMessage("Import.FilesNotImported", {static_cast<int64_t>(left.size()), names}));
  }
}

std::vector<std::string> ImportViewController::filesLeft() const {
  if (filePaths_.size() < 2) return {};
  // The file whose commit runs is being stored, closed or not.
  const size_t first = currentFileIndex_ < 0 ? 0 : static_cast<size_t>(currentFileIndex_) + (commit_ ? 1 : 0);
  if (first >= filePaths_.size()) return {};
  return {filePaths_.begin() + static_cast<std::ptrdiff_t>(first), filePaths_.end()};
}

void ImportViewController::prepareNextImport() {
  if (didFinish_) return;
  ++currentFileIndex_;
  if (currentFileIndex_ >= static_cast<int64_t>(filePaths_.size())) {
    didFinish_ = true;
    group_ = nullptr;
    if (auto delegate = delegate_.lock()) delegate->importViewControllerDidFinish(*this);
    return;
  }
  if (filePaths_.size() > 1) {
    setTitle(ns::format("%@ %lu / %lu", LocalizedString("Import.Title"),
                        static_cast<unsigned long>(currentFileIndex_ + 1),
                        static_cast<unsigned long>(filePaths_.size())));
    if (auto navigation = navigationController()) navigation->navigationBar()->setNeedsDisplay();
  }
  std::weak_ptr<ImportViewController> weak = std::static_pointer_cast<ImportViewController>(shared_from_this());
  auto failed = [weak] {
    auto self = weak.lock();
    if (!self) return;
    // Taken before the next file's import starts and clears it.
    const std::string message = self->failureKey_.empty() ? "Import.Error" : self->failureKey_;
    self->prepareNextImport();
    sharedAppDelegate().presentLocalizedErrorMessage(message);
  };
  const bool started = importFileCompleted(filePaths_[currentFileIndex_], [weak, failed](bool imported) {
    auto self = weak.lock();
    if (!self) return;
    if (imported)
      self->reloadData();
    else
      failed();
  });
  if (!started) failed();
}

bool ImportViewController::importFileCompleted(const std::string& path, std::function<void(bool)> completed) {
  path_ = path;
  group_ = RefPtr<UserGroup>(CreateImportGroup(path));
  pinsNeedingGeocode_.clear();
  skips_ = {};
  textEncoding_.clear();
  failureKey_.clear();
  type_ = FileTypeForExtension(ImportFileExtension(path));
  if (type_ == kFileTypeUnknown) return false;
  readFileIntoGroup(true, std::move(completed), std::nullopt);
  return true;
}

void ImportViewController::readFileIntoGroup(bool countFirst, std::function<void(bool)> completed,
                                             std::optional<CSVReadings> csvReadings) {
  sharedAppDelegate().presentLoadingIndicatorImmediate(true);
  std::weak_ptr<ImportViewController> weak = std::static_pointer_cast<ImportViewController>(shared_from_this());
  RefPtr<UserGroup> group = group_;
  const FileType type = type_;
  const std::string path = path_;
  // A run ended meanwhile keeps nothing of the file.
  ui::TerminationSignals::setAbandonedWork(kImportNotStored);
  // A user object counts its references without a lock: the worker only moves the
  // group's reference on, so that it is taken and dropped on the main thread alone.
  dispatch::async(
      dispatch::globalQueue(), [weak, group, type, path, countFirst, completed = std::move(completed),
                                csvReadings = std::move(csvReadings)]() mutable {
        struct Result {
          bool imported = false;
          bool singleTrack = false;
          GPXImportSkips skips;
          std::string textEncoding;
          std::string failureKey;
          // So many objects that the user is asked before any is made.
          std::optional<uint64_t> askFirst;
          // How the count found the file's text reads, for the import after the question.
          std::optional<CSVReadings> csvReadings;
        };
        auto result = std::make_shared<Result>();
        // A kind whose objects can be counted without making them is counted first: the
        // question about a million of them then costs no more memory than a few.
        // The import then reads the file once more, not deciding again how its text reads.
        const std::optional<uint64_t> counted =
            countFirst ? CountObjectsBeforeImport(path, type, kManyImportedObjects, &csvReadings) : std::nullopt;
        if (counted && *counted > kManyImportedObjects) {
          result->askFirst = *counted;
          result->csvReadings = std::move(csvReadings);
        } else {
          result->imported = ImportFileIntoGroup(path, type, group.get(), &result->singleTrack, &result->skips,
                                                 &result->failureKey, csvReadings ? &*csvReadings : nullptr,
                                                 &result->textEncoding);
        }
        dispatch::async(dispatch::mainQueue(),
                        [weak, group = std::move(group), result, countFirst, completed = std::move(completed)] {
                          auto self = weak.lock();
                          if (!self || self->group_.get() != group.get()) {
                            // Skipped or closed meanwhile: the group is no longer the screen's.
                            sharedAppDelegate().dismissLoadingIndicator();
                            return;
                          }
                          ui::TerminationSignals::setAbandonedWork({});
                          if (result->askFirst) {
                            self->askAboutManyObjects(*result->askFirst, [completed, readings = result->csvReadings](
                                                                             ImportViewController& self) {
                              self.readFileIntoGroup(false, completed, readings);
                            });
                            return;
                          }
                          if (result->singleTrack) self->singleTrack_ = true;
                          self->skips_ = result->skips;
                          self->textEncoding_ = result->textEncoding;
                          self->failureKey_ = result->failureKey;
                          if (countFirst)
                            self->afterImport(result->imported, completed);
                          else
                            self->afterCountQuestion(result->imported, completed);
                        });
      });
}

void ImportViewController::askAboutGroup(const std::string& message, const std::string& otherButton,
                                         std::function<void(ImportViewController&, bool other)> answered) {
  std::weak_ptr<ImportViewController> weak = std::static_pointer_cast<ImportViewController>(shared_from_this());
  RefPtr<UserGroup> group = group_;
  // The question needs the user: the loading box goes while it is up.
  sharedAppDelegate().dismissLoadingIndicator();
  sharedAppDelegate().presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
      message, std::nullopt, "Cancel", otherButton, [weak, group, answered = std::move(answered)](int64_t button) {
        auto self = weak.lock();
        // Skipped or closed meanwhile: the group is no longer the screen's.
        if (!self || self->group_.get() != group.get()) return;
        answered(*self, button == 1);
      });
}

void ImportViewController::askAboutManyObjects(uint64_t objects,
                                               std::function<void(ImportViewController&)> importAnyway) {
  // So many objects make every later launch slow and large: the user decides, knowing
  // how many there are. Declining moves on without the file, and without an error.
  askAboutGroup(LocalizedMessage("Import.ManyObjectsPrompt", {static_cast<int64_t>(objects)}), "Import.ImportAnyway",
                [importAnyway = std::move(importAnyway)](ImportViewController& self, bool anyway) {
                  if (!anyway) {
                    self.group_ = nullptr;
                    self.prepareNextImport();
                    return;
                  }
                  importAnyway(self);
                });
}

void ImportViewController::afterImport(bool imported, std::function<void(bool)> completed) {
  const uint64_t objects = imported ? ImportedObjectCount(CountImportedObjects(group_.get(), type_, singleTrack_)) : 0;
  if (objects <= kManyImportedObjects) {
    afterCountQuestion(imported, std::move(completed));
    return;
  }
  askAboutManyObjects(objects, [imported, completed](ImportViewController& self) {
    sharedAppDelegate().presentLoadingIndicatorImmediate(true);
    self.afterCountQuestion(imported, completed);
  });
}

void ImportViewController::afterCountQuestion(bool imported, std::function<void(bool)> completed) {
  pinsNeedingGeocode_ = PinsNeedingGeocode(group_.get());
  if (pinsNeedingGeocode_.empty()) {
    settleAfterGeocoding(imported, std::move(completed));
    return;
  }
  askAboutGroup("Import.NeedsGeocodePrompt", "Import.Geocode",
                [imported, completed](ImportViewController& self, bool geocode) {
                  sharedAppDelegate().presentLoadingIndicatorImmediate(true);
                  if (geocode) {
                    std::weak_ptr<ImportViewController> weak =
                        std::static_pointer_cast<ImportViewController>(self.shared_from_this());
                    self.geocodePinsWithCompletion([weak, imported, completed] {
                      if (auto self = weak.lock()) self->settleAfterGeocoding(imported, completed);
                    });
                    return;
                  }
                  SettleGeocodedPins(self.group_.get(), self.pinsNeedingGeocode_, nullptr);
                  self.settleAfterGeocoding(imported, completed);
                });
}

void ImportViewController::settleAfterGeocoding(bool imported, std::function<void(bool)> completed) {
  sharedAppDelegate().dismissLoadingIndicator();
  bool result = imported;
  if (result) {
    countObjects();
    result = !infoStrings().empty();
  }
  if (completed) completed(result);
}

void ImportViewController::geocodePinsWithCompletion(std::function<void()> completion) {
  std::vector<std::string> addresses;
  for (UserPin* pin : pinsNeedingGeocode_) addresses.push_back(pin->address);
  std::weak_ptr<ImportViewController> weak = std::static_pointer_cast<ImportViewController>(shared_from_this());
  RefPtr<UserGroup> group = group_;
  MQGeocoder::sharedManager()->geocodeAddressesHandler(addresses, [weak, group, completion = std::move(completion)](
                                                                      std::optional<MQGeocoder::ResultMap> results) {
    auto self = weak.lock();
    if (!self || self->group_.get() != group.get()) return;
    SettleGeocodedPins(
        self->group_.get(), self->pinsNeedingGeocode_, [&results](const std::string& address) -> std::optional<Vec2Ci> {
          if (!results) return std::nullopt;
          auto found = results->find(address);
          if (found == results->end() || !found->second || found->second->results().empty()) return std::nullopt;
          const Vec2Cd loc = found->second->results().front()->loc();
          if (std::isnan(loc.x) || std::isnan(loc.y)) return std::nullopt;
          return Vec2Ci{static_cast<uint32_t>(std::llround(loc.x)), static_cast<uint32_t>(std::llround(loc.y))};
        });
    if (completion) completion();
  });
}

void ImportViewController::countObjects() { counts_ = CountImportedObjects(group_.get(), type_, singleTrack_); }

std::vector<std::string> ImportViewController::infoStrings() const {
  return ImportInfoLines(counts_, canLineRoute_, lineRoute_);
}

std::vector<std::string> ImportViewController::skipStrings() const { return ImportSkipLines(skips_); }

bool ImportViewController::showsTrackColorChooser() const { return ShowsTrackColorChooser(counts_, type_); }

bool ImportViewController::showsRouteColorChooser() const {
  return ShowsRouteColorChooser(type_, canLineRoute_, lineRoute_);
}

bool ImportViewController::showsIconChooser() const {
  return ShowsIconChooser(counts_, type_, canLineRoute_, lineRoute_);
}

std::string ImportViewController::mergeModeText() const {
  for (const auto& [mode, key] : kMergeModes) {
    if (mode == mergeMode_) return key;
  }
  return {};
}

std::shared_ptr<QVTableViewModel> ImportViewController::buildModel() const {
  using Section = QVTableViewModelSection;
  QVTableViewModel::Sections sections;
  if (commit_) {
    // What is being stored, and how far it has come: the options are taken.
    sections.push_back(Section::infoWithKeyAndItemKeys(kFileSection, std::vector<std::string>{kFileName, kFileInfo}));
    sections.push_back(Section::infoWithKeyAndItemCount(kActionSection, 1));
    return QVTableViewModel::modelWithSections(std::move(sections));
  }
  std::vector<std::string> fileRows{kFileName, kFileInfo};
  // What the file's import left out is said beside what it found.
  if (!skipStrings().empty()) fileRows.push_back(kFileSkipped);
  // What a text file's names were read as, where they may come out wrong.
  if (!textEncoding_.empty()) fileRows.push_back(kFileEncoding);
  sections.push_back(Section::infoWithKeyAndItemKeys(kFileSection, fileRows));
  std::vector<std::string> options;
  if (type_ == kFileTypeOVArchive) options.push_back(kMergeMode);
  if (type_ == kFileTypeGPX) options.push_back(kSingleTrack);
  if (type_ == kFileTypeCSV || type_ == kFileTypeGPX) options.push_back(kLineRoute);
  sections.push_back(Section::infoWithKeyAndItemKeys(kOptionsSection, options));
  if (showsTrackColorChooser()) sections.push_back(Section::infoWithKeyAndItemCount(kTrackColorSection, 1));
  if (showsRouteColorChooser()) sections.push_back(Section::infoWithKeyAndItemCount(kRouteColorSection, 1));
  if (showsIconChooser()) sections.push_back(Section::infoWithKeyAndItemCount(kIconSection, 1));
  sections.push_back(Section::infoWithKeyAndItemCount(kActionSection, 1));
  return QVTableViewModel::modelWithSections(std::move(sections));
}

void ImportViewController::reloadData() {
  // The commit's queue has the group meanwhile: the counts stay those the user saw.
  if (!commit_) {
    countObjects();
    canLineRoute_ = CanLineRoute(counts_, type_, singleTrack_);
  }
  model_ = buildModel();
  clearRowHeightCache();
  if (tableView()) tableView()->reloadData();
}

void ImportViewController::singleTrackSwitchToggled(bool on) {
  singleTrack_ = on;
  reloadData();
}

void ImportViewController::lineRouteSwitchToggled(bool on) {
  lineRoute_ = on;
  reloadData();
}

void ImportViewController::setMergeMode(int mode) {
  mergeMode_ = mode;
  reloadData();
}

ImportShapeOptions ImportViewController::shapeOptions() const {
  ImportShapeOptions options;
  options.type = type_;
  options.singleTrack = singleTrack_;
  options.canLineRoute = canLineRoute_;
  options.lineRoute = lineRoute_;
  options.mergeMode = mergeMode_;
  if (showsIconChooser()) {
    options.pinIcon = iconChooser_ ? iconChooser_->name() : std::string(kDefaultIcon);
    options.pinColor = iconChooser_ ? TextOfColor(iconChooser_->color()) : std::string(kDefaultIconColor);
  }
  if (showsTrackColorChooser()) {
    options.trackColor =
        trackColorPicker_ ? TextOfSwatch(trackColorPicker_) : SettingsManager::sharedManager()->trackColor();
  }
  options.routeColor =
      routeColorPicker_ ? TextOfSwatch(routeColorPicker_) : SettingsManager::sharedManager()->routeColor();
  return options;
}

void ImportViewController::finishImport() {
  if (!group_) return;
  // Said before anything is written: a store that fills the disk cannot open again until
  // about as much room is freed. The user may know better and go on.
  if (const uint64_t missing = UDBHelper::sharedHelper().roomMissingFor(group_.get()); missing > 0) {
    LOG(INFO) << "Import: " << missing << " bytes of free space more than the device has may be needed";
    askAboutGroup(ns::format(LocalizedString("Import.NoRoomPrompt"), ByteCountFileStyleString(missing)),
                  "Import.ImportAnyway", [](ImportViewController& self, bool importAnyway) {
                    if (importAnyway) self.storeImport();
                  });
    return;
  }
  storeImport();
}

// The import button's work, shared by the screen (main thread) and the commit queue. The
// queue writes the results before it queues the commit's end, which reads them.
struct ImportCommit {
  // Taken and dropped on the main thread only: the queue works through the plain pointer.
  RefPtr<UserGroup> group;
  UserGroup* raw = nullptr;
  ImportShapeOptions options;
  std::optional<double> modifyTime;
  std::weak_ptr<udb::UDBV2> store;
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
  // The run ends: work not begun is not to be begun.
  std::atomic<bool> stop{false};
  // Results.
  int mode = 0;
  bool prepared = false;
  bool begun = false;
  bool written = false;
  std::string error;
  // What the link of the written records takes in, worked out with them.
  std::unique_ptr<UDBHelper::PreparedLink> link;
  // Main thread only.
  bool finished = false;
};

namespace {

const std::shared_ptr<dispatch::Queue>& CommitQueue() {
  static const auto* queue =
      new std::shared_ptr<dispatch::Queue>(dispatch::createSerialQueue("com.quenvale.ImportCommit"));
  return *queue;
}

// A group of new objects only: its records can be made and written before it is linked.
// A merge writes the stored objects it meets instead.
bool WritesNewObjectsOnly(int mode) { return mode == UDBHelper::kMergeNewGroup || mode == 5; }

// The place each imported object is listed with, as a saved one gets it, looked up before
// its record is made; one that has a place already (from an archive) keeps it. A group
// lies where its members do: groups are placed after everything in them, innermost first.
void LookUpPlacesOfImport(UserGroup* group) {
  std::vector<UserObject*> groups;
  PDBHelper& places = *PDBHelper::sharedHelper();
  VisitUserObjects(static_cast<UserObject*>(group), [&](UserObject* object) {
    if (object->kind == UK_GROUP) {
      groups.push_back(object);
      return true;
    }
    if (object->placeId == -1) places.updateAssociatedPDBForObjectAndParents(object, false);
    return false;
  });
  for (auto it = groups.rbegin(); it != groups.rend(); ++it)
    if ((*it)->placeId == -1) places.updateAssociatedPDBForObjectAndParents(*it, false);
}

// A test that needs the commit under way at a moment of its choosing names a file: the
// records, once made, are written only when it exists (or the run ends). The file goes
// with the commit it released, so that each commit of a run waits for one of its own.
void HoldCommitForTesting(const ImportCommit& commit) {
  static const char* const file = std::getenv("ORVANTA_HOLD_IMPORT_COMMIT");
  if (!file || !*file) return;
  ns::log("Import: the commit waits for %s", file);
  std::error_code error;
  while (!std::filesystem::exists(file, error) && !commit.stop && !ui::TerminationSignals::received())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::filesystem::remove(file, error);
}

// The commit queue's work: the shaping and the places, and the records of the objects new
// to the store (a group of new objects whole, a merge's new members), then the write.
void RunCommit(ImportCommit& commit) {
  commit.mode = ShapeImportGroup(commit.raw, commit.options);
  const bool newOnly = WritesNewObjectsOnly(commit.mode);
  // Destinations are not stored on their own: the link drops them, so the group's record
  // must not name them either.
  for (size_t i = commit.raw->children().size(); i-- > 0;)
    if (commit.raw->children()[i]->kind == UK_DEST) commit.raw->RemoveChildAt(i);
  LookUpPlacesOfImport(commit.raw);
  // As the link does once more, with the same outcome: the records made below hold it.
  const auto& members = commit.raw->children();
  if (std::any_of(members.begin(), members.end(),
                  [](const auto& member) { return member->placeId != -1 && member->placePath.empty(); }) &&
      UDBHelper::services().buildAssociatedPDBInfoForObjectsInGroup)
    UDBHelper::services().buildAssociatedPDBInfoForObjectsInGroup(commit.raw);
  std::vector<UserObject*> fresh;
  if (!newOnly) {
    std::shared_ptr<udb::UDBV2> store = commit.store.lock();
    if (store) fresh = UDBHelper::importMembersNewToStore(*store, commit.raw);
    // A merge stores what it links with the time the archive gives its group, when synced.
    if (commit.modifyTime) commit.modifyTime = commit.raw->modified;
    if (fresh.empty()) {
      // Every member meets a stored twin: the link merges them, writing what it changes.
      commit.begun = !commit.stop && ui::TerminationSignals::beginWork(kImportStoredFirst);
      return;
    }
  }
  uint64_t total = 0;
  const auto count = [&total](const UserObject*) {
    ++total;
    return true;
  };
  if (newOnly)
    VisitUserObjects(static_cast<const UserObject*>(commit.raw), count);
  else
    for (const UserObject* member : fresh) VisitUserObjects(member, count);
  commit.total = total;
  const auto progress = [&commit](size_t done) {
    commit.done = done;
    return !commit.stop;
  };
  std::unique_ptr<udb::UDBV2::PreparedWrite> records =
      newOnly ? UDBHelper::prepareImportRecords(commit.raw, commit.mode == UDBHelper::kMergeNewGroup,
                                                commit.modifyTime, progress)
              : UDBHelper::prepareImportRecords(fresh, commit.modifyTime, progress);
  if (!records) return;
  commit.link = UDBHelper::prepareImportLink(commit.raw, commit.mode, commit.modifyTime, newOnly ? nullptr : &fresh);
  HoldCommitForTesting(commit);
  // From here a signal waits for the write; before, it leaves the import unwritten.
  if (commit.stop || !ui::TerminationSignals::beginWork(kImportStoredFirst)) return;
  commit.begun = true;
  commit.prepared = true;
  std::shared_ptr<udb::UDBV2> store = commit.store.lock();
  if (!store) {
    commit.error = "the database is not open";
    return;
  }
  commit.written = store->WritePrepared(records.get(), &commit.error);
}

}  // namespace

void ImportViewController::storeImport() {
  if (!group_ || commit_) return;
  UDBHelper& helper = UDBHelper::sharedHelper();
  auto commit = std::make_shared<ImportCommit>();
  commit->group = group_;
  commit->raw = group_.get();
  commit->options = shapeOptions();
  commit->modifyTime = helper.importModifyTime();
  commit->store = helper.sharedStore();
  commit_ = commit;
  // Other threads look places up in the dataset the main thread saw last.
  static_cast<void>(PDBHelper::sharedHelper()->world());
  showCommitting(true);
  ui::TerminationSignals::setAbandonedWork(kImportNotStored);
  std::weak_ptr<ImportViewController> weak = std::static_pointer_cast<ImportViewController>(shared_from_this());
  // A quit while the commit runs: a signal has said what becomes of it, and the commit
  // keeps to that; a quit of the user's own waits for it. Either way it ends before the run.
  terminateObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
      ui::ApplicationWillTerminateNotification, {}, [weak, commit](const ns::Notification&) {
        if (commit->finished) return;
        commit->stop = ui::TerminationSignals::received() != 0;
        dispatch::sync(CommitQueue(), [] {});
        if (auto self = weak.lock()) self->finishCommit(commit);
      });
  // The screen lives until the commit's end, which the main thread alone takes it to:
  // the queue only moves the reference on.
  auto held = std::static_pointer_cast<ImportViewController>(shared_from_this());
  dispatch::async(CommitQueue(), [held = std::move(held), commit]() mutable {
    RunCommit(*commit);
    dispatch::async(dispatch::mainQueue(), [held = std::move(held), commit] { held->finishCommit(commit); });
  });
  // Progress, while the commit runs: a look a few times a second costs nothing.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [weak, commit, poll] {
    auto self = weak.lock();
    if (!self || commit->finished) {
      *poll = nullptr;
      return;
    }
    self->reloadData();
    dispatch::after(0.25, dispatch::mainQueue(), [poll] {
      if (*poll) (*poll)();
    });
  };
  dispatch::after(0.25, dispatch::mainQueue(), [poll] {
    if (*poll) (*poll)();
  });
}

std::pair<uint64_t, uint64_t> ImportViewController::commitProgress() const {
  if (!commit_) return {0, 0};
  return {commit_->done.load(), commit_->total.load()};
}

void ImportViewController::showCommitting(bool on) {
  ui::NavigationItem& item = *navigationItem();
  if (on) {
    hiddenLeft_ = item.leftBarButtonItems();
    hiddenRight_ = item.rightBarButtonItems();
    hidBackButton_ = item.hidesBackButton();
    item.setLeftBarButtonItems({});
    item.setRightBarButtonItems({});
    item.setHidesBackButton(true);
  } else {
    item.setLeftBarButtonItems(std::move(hiddenLeft_));
    item.setRightBarButtonItems(std::move(hiddenRight_));
    item.setHidesBackButton(hidBackButton_);
    hiddenLeft_.clear();
    hiddenRight_.clear();
  }
  if (auto navigation = navigationController()) navigation->navigationBar()->setNeedsDisplay();
  reloadData();
}

void ImportViewController::finishCommit(const std::shared_ptr<ImportCommit>& commit) {
  if (commit->finished) return;
  commit->finished = true;
  ns::NotificationCenter::defaultCenter().removeObserver(terminateObserver_);
  terminateObserver_ = 0;
  ui::TerminationSignals::setAbandonedWork({});
  RefPtr<UserGroup> group = std::move(commit->group);
  if (commit_ == commit) commit_.reset();
  auto delegate = delegate_.lock();
  if (!commit->begun) {
    // The run ends before anything was written, as its last line said.
    LOG(INFO) << "Import: not stored, the run ends";
    showCommitting(false);
    return;
  }
  UDBHelper& helper = UDBHelper::sharedHelper();
  if (commit->prepared && !commit->written) {
    ui::TerminationSignals::endWork();
    // Nothing names the records of a failed write; the store says why, as for any save.
    if (udb::UDBV2* store = helper.udb()) store->NotePreparedFailure(commit->error);
    helper.postUserDatabaseFailedNotification(false);
    // The group is shaped already: shaped again it would not be what the user chose. The
    // file is done with, unimported, as the alert says.
    showCommitting(false);
    group_ = nullptr;
    prepareNextImport();
    return;
  }
  if (!delegate || group_.get() != group.get()) {
    ui::TerminationSignals::endWork();
    showCommitting(false);
    return;
  }
  LOG(INFO) << "Import: storing " << group->children().size() << " objects";
  std::weak_ptr<ImportViewController> weak = std::static_pointer_cast<ImportViewController>(shared_from_this());
  {
    std::optional<UDBHelper::PreparedImport> prepared;
    if (commit->prepared) prepared.emplace(helper, group.get(), commit->modifyTime, std::move(commit->link));
    delegate->importViewControllerFinalizeImportWithGroupModeCompletion(*this, group, commit->mode, [weak] {
      ui::TerminationSignals::endWork();
      auto self = weak.lock();
      if (!self) return;
      self->showCommitting(false);
      self->group_ = nullptr;
      self->prepareNextImport();
    });
  }
  ui::TerminationSignals::endWork();
}

void ImportViewController::pushMergeModeList() {
  auto list = SelectionTableViewController::create();
  std::vector<std::string> items;
  int64_t selected = SelectionTableViewController::kNoSelection;
  for (size_t i = 0; i < kMergeModes.size(); ++i) {
    items.push_back(kMergeModes[i].second);
    if (kMergeModes[i].first == mergeMode_) selected = static_cast<int64_t>(i);
  }
  std::weak_ptr<ImportViewController> weak = std::static_pointer_cast<ImportViewController>(shared_from_this());
  std::weak_ptr<SelectionTableViewController> weakList = list;
  list->configureTableWithTitleFooterItemsDetailItemsSelectedIndexOnChange(
      "Import.MergeModeOptionLabel", std::string("Import.MergeModeOption.Footer"), items, std::nullopt, selected,
      [weak, weakList] {
        auto self = weak.lock();
        auto list = weakList.lock();
        if (!self || !list) return;
        const int64_t index = list->selectedIndex();
        if (index >= 0 && index < static_cast<int64_t>(kMergeModes.size()))
          self->setMergeMode(kMergeModes[index].first);
      });
  if (auto navigation = navigationController()) {
    pushedOver_ = true;
    navigation->pushViewController(list, true);
  }
}

int64_t ImportViewController::numberOfSectionsInTableView(ui::TableView*) {
  return model_ ? model_->sectionCount() : 0;
}

int64_t ImportViewController::numberOfRowsInSection(ui::TableView*, int64_t section) {
  return model_ && section < model_->sectionCount() ? model_->rowCountForSection(section) : 0;
}

std::string ImportViewController::titleForHeaderInSection(ui::TableView*, int64_t section) {
  if (!model_ || section >= model_->sectionCount()) return {};
  const std::string key = model_->infoForSection(section)->key().value_or("");
  if (key == kTrackColorSection) return LocalizedString("Import.TrackColor");
  if (key == kRouteColorSection) return LocalizedString("Import.RouteColor");
  if (key == kIconSection) return LocalizedString(counts_.numPins > 0 ? "Import.PinIcon" : "Import.WaypointIcon");
  return {};
}

double ImportViewController::heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  const std::string section = model_->infoForSection(indexPath.section)->key().value_or("");
  const std::string row = model_->keyForIndexPath(indexPath).value_or("");
  if (section == kTrackColorSection || section == kRouteColorSection)
    return kPickerRowHeight * static_cast<double>(SwatchColorPicker::defaultColorsRowCount());
  if (section == kIconSection) return kIconRowHeight;
  if (section == kActionSection) return kActionRowHeight;
  if (row == kFileInfo || row == kFileSkipped) return ui::TableViewAutomaticDimension;
  return tableView->rowHeight() > 0 ? tableView->rowHeight() : 44;
}

std::optional<ui::IndexPath> ImportViewController::willSelectRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  if (model_->keyForIndexPath(indexPath).value_or("") == kMergeMode) return indexPath;
  return std::nullopt;
}

void ImportViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  if (model_->keyForIndexPath(indexPath).value_or("") != kMergeMode) return;
  tableView->deselectRowAtIndexPath(indexPath, true);
  pushMergeModeList();
}

std::shared_ptr<ui::TableViewCell> ImportViewController::cellForRowAtIndexPath(ui::TableView*,
                                                                               ui::IndexPath indexPath) {
  const std::string section = model_->infoForSection(indexPath.section)->key().value_or("");
  const std::string row = model_->keyForIndexPath(indexPath).value_or("");
  std::weak_ptr<ImportViewController> weak = std::static_pointer_cast<ImportViewController>(shared_from_this());

  if (row == kFileName) {
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, kFileName);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(std::filesystem::path(path_).stem().string());
    cell->textLabel()->setAdjustsFontSizeToFitWidth(true);
    cell->textLabel()->setMinimumScaleFactor(0.6);
    cell->detailTextLabel()->setText(ImportFileDetail(path_));
    cell->detailTextLabel()->setTextColor(ui::Color::grayColor());
    cell->detailTextLabel()->setNumberOfLines(1);
    return cell;
  }
  if (row == kFileInfo) {
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, kFileInfo);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(LocalizedString("Import.InfoLabelTitle"));
    const std::vector<std::string> lines = infoStrings();
    if (lines.empty()) {
      cell->detailTextLabel()->setText(LocalizedString("Import.NoDataFound"));
      cell->detailTextLabel()->setTextColor(ui::Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1));
      cell->detailTextLabel()->setNumberOfLines(1);
    } else {
      std::string text;
      for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
      cell->detailTextLabel()->setText(text);
      cell->detailTextLabel()->setNumberOfLines(0);
    }
    return cell;
  }
  if (row == kFileEncoding) {
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, kFileEncoding);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(LocalizedString("Import.EncodingLabelTitle"));
    cell->detailTextLabel()->setText(ImportEncodingName(textEncoding_));
    cell->detailTextLabel()->setNumberOfLines(1);
    return cell;
  }
  if (row == kFileSkipped) {
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, kFileSkipped);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(LocalizedString("Import.SkippedLabelTitle"));
    std::string text;
    for (const std::string& line : skipStrings()) text += (text.empty() ? "" : "\n") + line;
    cell->detailTextLabel()->setText(text);
    cell->detailTextLabel()->setNumberOfLines(0);
    return cell;
  }
  if (row == kSingleTrack || row == kLineRoute) {
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, row);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    const bool single = row == kSingleTrack;
    cell->textLabel()->setText(LocalizedString(single                  ? "Import.SingleTrackOptionLabel"
                                               : type_ == kFileTypeGPX ? "Import.GPXLineRouteOptionLabel"
                                                                       : "Import.CSVLineRouteOptionLabel"));
    cell->textLabel()->setFont(ui::Font::systemFontOfSize(16));
    auto toggle = ui::Switch::create();
    toggle->setOn(single ? singleTrack_ : canLineRoute_ && lineRoute_);
    if (!single) {
      toggle->setEnabled(canLineRoute_);
      // Fewer than two waypoints make no route: the option reads as one that cannot be taken.
      if (!canLineRoute_) cell->textLabel()->setTextColor(ui::Color::grayColor());
    }
    toggle->addTarget(this, ui::ControlEventValueChanged, [weak, single](ui::Control& control) {
      auto self = weak.lock();
      if (!self) return;
      const bool on = static_cast<ui::Switch&>(control).isOn();
      if (single)
        self->singleTrackSwitchToggled(on);
      else
        self->lineRouteSwitchToggled(on);
    });
    cell->setAccessoryView(toggle);
    return cell;
  }
  if (row == kMergeMode) {
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Value1, kMergeMode);
    cell->textLabel()->setText(LocalizedString("Import.MergeModeOptionLabel"));
    cell->detailTextLabel()->setText(LocalizedString(mergeModeText()));
    cell->detailTextLabel()->setTextColor(ovTintColorDark());
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    return cell;
  }
  if (section == kTrackColorSection || section == kRouteColorSection) {
    const bool track = section == kTrackColorSection;
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, section);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    std::shared_ptr<SwatchColorPicker>& picker = track ? trackColorPicker_ : routeColorPicker_;
    if (!picker) {
      SettingsManager& settings = *SettingsManager::sharedManager();
      picker = MakeColorPicker(track ? settings.trackColor() : settings.routeColor());
    }
    FillCell(*cell, picker);
    return cell;
  }
  if (section == kIconSection) {
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kIconSection);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    if (!iconChooser_) {
      iconChooser_ = PinIconView::create({{0, 0}, {320, kIconRowHeight}});
      iconChooser_->setIconColor(kDefaultIcon, ColorOfText(kDefaultIconColor));
    }
    FillCell(*cell, iconChooser_);
    return cell;
  }
  if (commit_) {
    // The action row while the import is stored: how far it has come, the bar below.
    auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Subtitle, kActionSection);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(LocalizedString("Import.Storing"));
    const auto [done, total] = commitProgress();
    const bool writing = total > 0 && done >= total;
    cell->detailTextLabel()->setText(
        writing
            ? LocalizedString("Import.StoringWrite")
            : LocalizedMessage("Import.StoringProgress", {static_cast<int64_t>(done), static_cast<int64_t>(total)}));
    cell->detailTextLabel()->setTextColor(ui::Color::grayColor());
    const ui::Rect content = cell->contentView()->bounds();
    auto bar = ui::ProgressView::create({{20, kActionRowHeight - 12}, {std::max(content.width() - 40, 0.0), 4}});
    bar->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    bar->setProgress(total > 0 ? static_cast<float>(static_cast<double>(done) / static_cast<double>(total)) : 0.0f);
    cell->contentView()->addSubview(bar);
    return cell;
  }
  // The action row: the import button centred on a clear cell.
  auto cell = ui::TableViewCell::create(ui::TableViewCellStyle::Default, kActionSection);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(ui::Color::clearColor());
  cell->setShowsSeparator(false);
  auto button = ovButtonWithTitle(LocalizedString("Import.ImportButton"));
  button->titleLabel()->setFont(ui::Font::boldSystemFontOfSize(16));
  // The button keeps 20 points to either side however wide the cell becomes.
  const ui::Rect content = cell->contentView()->bounds();
  button->setFrame({{20, (kActionRowHeight - 40) / 2}, {std::max(content.width() - 40, 0.0), 40}});
  button->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  button->addTarget(this, ui::ControlEventTouchUpInside, [weak](ui::Control&) {
    if (auto self = weak.lock()) self->finishImport();
  });
  cell->contentView()->addSubview(button);
  return cell;
}
