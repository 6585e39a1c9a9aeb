/*
 * Runs the download manager against three local servers, one per role, and checks the files on
 * disk, the statuses the batch handlers hear and the reports to the delegate. The fixture points a
 * manager at those servers inside a temporary sandbox and keeps the time zone in a shared string
 * that a test can change later. Results arrive asynchronously, so a test starts its batches, waits
 * for their Outcomes to hold a status, and then reads files, request logs and captured log lines.
 * The statuses seen are 0 for success, 1 for failure, 2 for cancellation and 3 for a batch with
 * nothing left to fetch.
 */
#include "app/datasets/DataDownloadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/datasets/DataManager.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ns/Value.h"
#include "platform/ui/Application.h"
#include "tests/support/DataServer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using testsupport::DataFragment;
using testsupport::DataServerRole;
using Checksum = DataFragment::Checksum;
using testsupport::HttpResponse;

// Keeps what the manager reports so that tests can compare it afterwards. Nothing here is locked:
// the callbacks are expected on the main thread, and offMain tells whether one came from
// elsewhere.
class RecordingDelegate : public DataDownloadManagerDelegate {
 public:
  void dataDownloadManagerAdvancedProgressWithLabelAndGroupName(double progress, const std::string& label,
                                                                const std::string& groupName) override {
    // Or-ing makes the flag stick, so a single call on a wrong thread stays visible after later
    // correct ones.
    offMain |= !dispatch::isMainThread();
    progressByGroup[groupName].push_back(progress);
    // The last label reported for a group wins. The joining test depends on that to see that the
    // second batch's label does not replace the first one's.
    labels[groupName] = label;
  }
  void dataDownloadManagerBecameActive() override {
    offMain |= !dispatch::isMainThread();
    changes.push_back("active");
  }
  void dataDownloadManagerBecameInactive() override {
    offMain |= !dispatch::isMainThread();
    changes.push_back("inactive");
  }
  void dataDownloadManagerFinishedGroup(const std::string& groupName, int status) override {
    offMain |= !dispatch::isMainThread();
    finished.push_back(groupName + " " + std::to_string(status));
  }

  bool offMain = false;
  std::vector<std::string> finished;  // "<group> <status>", in order
  // Whole sequences, not just the latest value, because tests look at the first report, the last
  // one and how many there were.
  std::map<std::string, std::vector<double>> progressByGroup;
  std::map<std::string, std::string> labels;
  std::vector<std::string> changes;
};

// What one batch's handler heard, and on which thread.
struct Outcome {
  // A list and not a single value, so that a second answer shows: comparing with a list of one
  // status checks both the status and that it came once.
  std::vector<int> statuses;
  bool offMain = false;
  // The returned closure points at this Outcome, so the object must stay where it is for as long
  // as the batch may still answer.
  std::function<void(int)> handler() {
    return [this](int status) {
      offMain |= !dispatch::isMainThread();
      statuses.push_back(status);
    };
  }
  bool done() const { return !statuses.empty(); }
};

// Writes a letter that depends on the offset over the fill at steps of 97 bytes, so pieces that
// are lost or swapped change the content. Offset 0 gets 'a'; offset 97 gets 't', since 97 % 26 is
// 19; offset 194 gets 'm', since 194 % 26 is 12.
std::string Body(char fill, size_t size) {
  std::string body(size, fill);
  for (size_t i = 0; i < size; i += 97) body[i] = static_cast<char>('a' + i % 26);
  return body;
}

class DataDownloadManagerTest : public testing::Test {
 protected:
  // The members are built before this body runs, so the sandbox is already in place when
  // DataManager is reset and set up again. The folder made here is the one that Fragment() names.
  DataDownloadManagerTest() {
    DataManager::resetForTesting();
    DataManager::initializeDataManager();
    std::filesystem::create_directories(DataManager::dataFolder() + "/Maps/3/en");
    makeManager();
  }

  // The order matters. Cancelling first keeps the wait short, draining lets running work finish
  // while the servers still exist, and the main queue is emptied after the manager is released and
  // before DataManager's shared state is reset.
  ~DataDownloadManagerTest() override {
    manager->cancelAllDownloads();
    testsupport::waitFor([&] { return drained(); });
    manager.reset();
    testsupport::runUntilIdle();
    DataManager::resetForTesting();
  }

  // The default is the limit that Configuration itself sets, so a test passes a length when the
  // limit is what it checks. A further call replaces the manager made by the constructor.
  void makeManager(int64_t maximumFileLength = DataDownloadManager::Configuration().maximumFileLength) {
    DataDownloadManager::Configuration configuration;
    configuration.maximumFileLength = maximumFileLength;
    configuration.mainServerBase = servers.base(DataServerRole::Main);
    configuration.firstMirrorBase = servers.base(DataServerRole::FirstMirror);
    configuration.secondMirrorBase = servers.base(DataServerRole::SecondMirror);
    // The closure shares ownership of the string and reads it at the time of the call, so
    // assigning to *timeZone changes what an existing manager is told.
    configuration.timeZoneIdentifier = [zone = timeZone] { return *zone; };
    configuration.dataFolder = [] { return DataManager::dataFolder(); };
    configuration.temporaryFolder = [] { return DataManager::tempFolder(); };
    manager = DataDownloadManager::create(configuration);
    manager->setDelegate(delegate);
  }

  // Everything queued on the work queue has run.
  bool drained() {
    // Each call posts a marker of its own and waits for it, which shows that the work queued
    // earlier has been handled.
    std::atomic<bool> ran{false};
    manager->performOnWorkQueue([&] { ran = true; });
    // An empty queue is not enough: transfers may still be in flight, and then hasDownloads()
    // makes the result false. The destructor therefore polls this function until both conditions
    // hold.
    return testsupport::waitFor([&] { return ran.load(); }) && !manager->hasDownloads();
  }

  // A fragment starts with a slash and serves twice: appended to a server base it forms the
  // address, and appended to the data folder the file path. The bases end in /data, so the servers
  // see "/data/Maps/3/en/f0" for "f0".
  static std::string Fragment(const std::string& name) { return "/Maps/3/en/" + name; }
  static std::string Path(const std::string& fragment) { return DataManager::dataFolder() + fragment; }
  // Compares whole lines, so the leading tab in some expected lines is part of the match.
  bool logHas(const std::string& line) const {
    auto lines = log.lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // Files the session or the manager left in the temporary folder.
  static std::vector<std::string> TemporaryLeftovers() {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an end iterator, so it counts as
    // empty and does not throw.
    for (auto& entry : std::filesystem::directory_iterator(DataManager::tempFolder(), ec)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  // Whether the temporary folder empties: a transfer cancelled for a fallback removes its
  // file once the session has ended it, which may come after its batch has finished.
  static bool TemporaryFolderEmpties() {
    return testsupport::waitFor([] { return TemporaryLeftovers().empty(); });
  }

  // Members are destroyed in reverse order, so the sandbox goes last, after the servers and the
  // manager that work with its folders.
  testsupport::TemporarySandbox sandbox;
  testsupport::DataServer servers;
  ns::LogCapture log;
  // Berlin selects the first mirror, which is why most tests put their fragments there and use the
  // main server as the fallback.
  std::shared_ptr<std::string> timeZone = std::make_shared<std::string>("Europe/Berlin");
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<DataDownloadManager> manager;
};

// These two rules are static functions, so the test needs neither servers nor the fixture.
TEST(DataDownloadManagerRules, MirrorByTimeZoneAndFragmentPaths) {
  // The table holds the exceptions as well as the plain prefixes: a zone under America/Argentina
  // stays with the first mirror although other America zones do not, and an upper-case AMERICA
  // still selects the second.
  struct Zone {
    const char* identifier;
    bool second;
  } zones[] = {{"America/New_York", true},
               {"Australia/Sydney", true},
               {"Pacific/Auckland", true},
               {"Europe/Berlin", false},
               {"Africa/Cairo", false},
               {"Asia/Tokyo", false},
               {"GMT", false},
               {"America/Argentina/Salta", false},
               {"AMERICA/Lima", true}};
  for (const auto& zone : zones) {
    EXPECT_EQ(DataDownloadManager::usesSecondMirror(zone.identifier), zone.second) << zone.identifier;
  }
  // Dots are fine inside a name or at its start; it is a whole segment of "." or ".." that gets
  // refused below.
  for (const char* good : {"/Maps/3/en/tile.bin", "/a", "/x/.hidden", "/x/a..b"}) {
    EXPECT_TRUE(DataDownloadManager::isValidFragment(good)) << good;
  }
  // A fragment becomes both a path and part of an address, so both readings are covered: missing
  // leading slash, empty or dot segments, a trailing slash and backslashes for the path, and ?, #
  // and % for their special meaning in an address.
  for (const char* bad : {"", "/", "Maps/x", "/../etc/passwd", "/Maps/../../x", "/Maps/./x", "/Maps//x", "/Maps/x/",
                          "/Maps\\..\\x", "/Maps/x?y", "/Maps/%2e%2e/x", "/Maps/x#y"}) {
    EXPECT_FALSE(DataDownloadManager::isValidFragment(bad)) << bad;
  }
}

TEST_F(DataDownloadManagerTest, DefaultServersAreSettings) {
  auto defaults = DataDownloadManager::Configuration::defaults();
  EXPECT_EQ(defaults.mainServerBase, std::string("https://") + DataManager::kMainDataServerHost + "/data");
  // rfind with position 0 can match at the start and nowhere else, so this is a prefix test.
  EXPECT_EQ(defaults.firstMirrorBase.rfind("https://", 0), 0u);
  EXPECT_EQ(defaults.dataFolder(), DataManager::dataFolder());
  EXPECT_FALSE(defaults.timeZoneIdentifier().empty());
  // The setting is written after the first defaults() call, so the second call has to read it
  // again to return the new address.
  ns::UserDefaults::standardUserDefaults()->setObjectForKey(ns::Value("http://127.0.0.1:1/data"), "DataMirrorBase2");
  EXPECT_EQ(DataDownloadManager::Configuration::defaults().secondMirrorBase, "http://127.0.0.1:1/data");
}

// The addresses are the settings' at each wave of downloads: a manager made before they
// changed fetches the next wave from the servers they name now.
TEST_F(DataDownloadManagerTest, EachWaveFetchesFromTheServersTheSettingsNameThen) {
  auto name = [](testsupport::DataServer& named) {
    auto defaults = ns::UserDefaults::standardUserDefaults();
    defaults->setObjectForKey(ns::Value(named.base(DataServerRole::Main)), DataManager::kDataServerBaseKey);
    defaults->setObjectForKey(ns::Value(named.base(DataServerRole::FirstMirror)), "DataMirrorBase1");
    defaults->setObjectForKey(ns::Value(named.base(DataServerRole::SecondMirror)), "DataMirrorBase2");
  };
  testsupport::DataServer later;
  // The settings name the first server before the manager is made. From then on the manager is not
  // touched; the loop changes the settings alone.
  name(servers);
  DataDownloadManager::Configuration configuration = DataDownloadManager::Configuration::defaults();
  configuration.timeZoneIdentifier = [] { return std::string("Europe/Berlin"); };
  manager->cancelAllDownloads();
  manager = DataDownloadManager::create(configuration);
  manager->setDelegate(delegate);

  struct Wave {
    testsupport::DataServer* server;
    const char* fragment;
  } waves[] = {{&servers, "first"}, {&later, "second"}, {&later, "third"}};
  // Each wave is waited for before the settings change again. The third names the same server as
  // the second, which covers a wave that starts with unchanged settings.
  for (const Wave& wave : waves) {
    name(*wave.server);
    const std::string fragment = Fragment(wave.fragment);
    wave.server->serve(DataServerRole::FirstMirror, fragment, DataFragment{.body = Body('w', 3000)});
    Outcome outcome;
    manager->downloadResources({fragment}, "Wave", wave.fragment, 0, outcome.handler());
    ASSERT_TRUE(testsupport::waitFor([&] { return outcome.done(); })) << wave.fragment;
    EXPECT_EQ(outcome.statuses, std::vector<int>{0}) << wave.fragment;
    EXPECT_TRUE(std::filesystem::exists(Path(fragment))) << wave.fragment;
    EXPECT_EQ(manager->serverBase(), wave.server->base(DataServerRole::FirstMirror)) << wave.fragment;
  }
  // The counts show that the first wave did not reach the later server and the second did not go
  // back to the earlier one.
  EXPECT_EQ(servers.countRequests("/data" + Fragment("first")), 1u);
  EXPECT_EQ(later.countRequests("/data" + Fragment("first")), 0u);
  EXPECT_EQ(later.countRequests("/data" + Fragment("second")), 1u);
  EXPECT_EQ(servers.countRequests("/data" + Fragment("second")), 0u);
}

TEST_F(DataDownloadManagerTest, BatchFromTheMirrorLandsVerifiedWithSharedFragmentFetchedOnce) {
  std::map<std::string, std::string> bodies;
  // f0 and f2 carry their digest in a response header, while f1, f3 and f4 need a separate .md5
  // request.
  const Checksum kinds[] = {Checksum::Header, Checksum::File, Checksum::Header, Checksum::File, Checksum::File};
  std::vector<std::string> fragments;
  for (int i = 0; i < 5; ++i) {
    const std::string fragment = Fragment("f" + std::to_string(i));
    bodies[fragment] = Body(static_cast<char>('A' + i), 40000 + 1000 * i);
    // The delay makes the transfers overlap; without it they could end one after another and the
    // concurrency checks below would show nothing.
    DataFragment answer{.body = bodies[fragment], .checksum = kinds[i], .delay = 0.15};
    servers.serve(DataServerRole::FirstMirror, fragment, answer);
    fragments.push_back(fragment);
  }
  Outcome first, second;
  // The ranges share one fragment: the first batch takes f0 to f2 and the second f2 to f4. Six
  // entries must lead to five fetches, with f2 counted for both groups.
  manager->downloadResources({fragments.begin(), fragments.begin() + 3}, "First", "one", 0, first.handler());
  manager->downloadResources({fragments.begin() + 2, fragments.end()}, "Second", "two", 0, second.handler());
  ASSERT_TRUE(testsupport::waitFor([&] { return first.done() && second.done(); }));

  EXPECT_EQ(first.statuses, std::vector<int>{0});
  EXPECT_EQ(second.statuses, std::vector<int>{0});
  EXPECT_FALSE(first.offMain || second.offMain || delegate->offMain);
  for (const auto& [fragment, body] : bodies) {
    EXPECT_EQ(testsupport::ReadFile(Path(fragment)), body) << fragment;
    EXPECT_EQ(servers.countRequests("/data" + fragment), 1u) << fragment;
  }
  // The three without the header had their checksum files fetched; the main server and
  // the other mirror heard nothing.
  EXPECT_EQ(servers.countRequests("/data" + Fragment("f1") + ".md5"), 1u);
  EXPECT_EQ(servers.countRequests("/data" + Fragment("f0") + ".md5"), 0u);
  EXPECT_TRUE(servers.requestLog(DataServerRole::Main).empty());
  EXPECT_TRUE(servers.requestLog(DataServerRole::SecondMirror).empty());
  // Five fragments compete for four slots: never more than four may run together, and at least two
  // must have.
  EXPECT_LE(servers.maximumConcurrentFragments(), 4);
  EXPECT_GE(servers.maximumConcurrentFragments(), 2);

  // The handlers may have answered before the delegate hears that the manager is inactive, so this
  // needs a wait of its own.
  ASSERT_TRUE(testsupport::waitFor([&] { return delegate->changes.size() == 2; }));
  EXPECT_EQ(delegate->changes, (std::vector<std::string>{"active", "inactive"}));
  EXPECT_EQ(delegate->labels["one"], "First");
  ASSERT_FALSE(delegate->progressByGroup["two"].empty());
  EXPECT_EQ(delegate->progressByGroup["two"].back(), 1.0);
  EXPECT_GT(delegate->progressByGroup["two"].size(), 2u);
  // Each batch's end is told once, with its status.
  std::vector<std::string> finished = delegate->finished;
  // Which group ends first is not fixed, so the list is sorted before it is compared.
  std::sort(finished.begin(), finished.end());
  EXPECT_EQ(finished, (std::vector<std::string>{"one 0", "two 0"}));
  EXPECT_TRUE(TemporaryFolderEmpties());

  // Everything present now: nothing to do.
  Outcome again;
  manager->downloadResources(fragments, "Again", "again", 0, again.handler());
  ASSERT_TRUE(testsupport::waitFor([&] { return again.done(); }));
  EXPECT_EQ(again.statuses, std::vector<int>{3});
  EXPECT_FALSE(manager->isGroupQueued("again"));
}

// A batch given the name of a running group adds its fragments to that group. The first handler
// then answers for both, and the handlers of the later calls are never called.
TEST_F(DataDownloadManagerTest, SecondBatchUnderARunningNameJoinsIt) {
  const std::string slow = Fragment("slow"), later = Fragment("later"), present = Fragment("present");
  // The delay keeps the group "area" running while the next two calls arrive; had it ended, they
  // would start groups of their own.
  servers.serve(DataServerRole::FirstMirror, slow, {.body = Body('s', 5000), .delay = 0.3});
  servers.serve(DataServerRole::FirstMirror, later, {.body = Body('l', 5000), .checksum = Checksum::File});
  testsupport::WriteFile(Path(present), "already here");
  Outcome first, joined, presentOnly;
  manager->downloadResources({slow}, "Label", "area", 0, first.handler());
  manager->downloadResources({later}, "Other label", "area", 1, joined.handler());
  // All present, but a group of that name runs: no answer at all.
  manager->downloadResources({present}, "Label", "area", 0, presentOnly.handler());
  ASSERT_TRUE(testsupport::waitFor([&] { return first.done(); }));
  EXPECT_EQ(first.statuses, std::vector<int>{0});
  EXPECT_TRUE(std::filesystem::exists(Path(later)));
  // Silence proves something only once nothing can still arrive, so the work queue is drained and
  // the main queue run before the two handlers are found empty.
  EXPECT_TRUE(drained());
  testsupport::runUntilIdle();
  EXPECT_TRUE(joined.statuses.empty());
  EXPECT_TRUE(presentOnly.statuses.empty());
  EXPECT_EQ(delegate->labels["area"], "Label");
  EXPECT_EQ(testsupport::ReadFile(Path(present)), "already here");
}

TEST_F(DataDownloadManagerTest, RaisedPriorityMovesAheadOfTheQueue) {
  std::vector<std::string> fragments;
  for (int i = 0; i < 6; ++i) {
    fragments.push_back(Fragment("p" + std::to_string(i)));
    // The first four end one by one, so each freed slot is taken before the next frees.
    const double delay = i < 4 ? 0.2 * (i + 1) : 0.05;
    // p0 to p3 fill the four slots and answer after about 0.2, 0.4, 0.6 and 0.8 seconds. The slot
    // freed at 0.2 goes to p5, which needs 0.05, so p4 can follow at about 0.25, well before p1
    // frees another slot at 0.4.
    servers.serve(DataServerRole::FirstMirror, fragments.back(), {.body = Body('p', 3000), .delay = delay});
  }
  Outcome normal, urgent;
  manager->downloadResources(fragments, "Area", "area", 0, normal.handler());
  // p5 is already queued at priority 0 by the first batch. Asking for it at priority 1 raises that
  // entry and does not add a second fetch.
  manager->downloadResources({fragments[5]}, "Tile", "tile", 1, urgent.handler());
  ASSERT_TRUE(testsupport::waitFor([&] { return normal.done() && urgent.done(); }));
  EXPECT_EQ(normal.statuses, std::vector<int>{0});
  EXPECT_EQ(urgent.statuses, std::vector<int>{0});
  const auto log = servers.requestLog(DataServerRole::FirstMirror);
  // Six requests for seven wishes show that p5 was fetched once; the check also guards the
  // indexing below.
  ASSERT_EQ(log.size(), 6u);
  // Four start at once; of the two waiting, the raised one goes first.
  EXPECT_EQ(log[4], "/data" + fragments[5]);
  EXPECT_EQ(log[5], "/data" + fragments[4]);
  EXPECT_EQ(servers.maximumConcurrentFragments(), 4);
}

TEST_F(DataDownloadManagerTest, WrongDigestOnTheMirrorFallsBackToTheMainServer) {
  const std::string header = Fragment("header"), file = Fragment("file");
  const std::string headerBody = Body('h', 30000), fileBody = Body('f', 20000);
  servers.serve(DataServerRole::FirstMirror, header, {.body = headerBody, .checksum = Checksum::WrongHeader});
  // The delay makes the bad header fail first, while this file is still on its way from the
  // mirror.
  servers.serve(DataServerRole::FirstMirror, file, {.body = fileBody, .checksum = Checksum::WrongFile, .delay = 0.2});
  servers.serve(DataServerRole::Main, header, {.body = headerBody});
  servers.serve(DataServerRole::Main, file, {.body = fileBody, .checksum = Checksum::File});
  // Read again when the manager next turns inactive.
  *timeZone = "America/Chicago";
  Outcome outcome;
  manager->downloadResources({header, file}, "Label", "g", 1, outcome.handler());
  ASSERT_TRUE(testsupport::waitFor([&] { return outcome.done(); }));
  EXPECT_EQ(outcome.statuses, std::vector<int>{0});
  EXPECT_EQ(testsupport::ReadFile(Path(header)), headerBody);
  EXPECT_EQ(testsupport::ReadFile(Path(file)), fileBody);
  EXPECT_TRUE(logHas("DataDownloadManager: Switching to fallback server."));
  EXPECT_TRUE(logHas("\t with MD5 mismatch or inaccessibility!"));
  // One request went to the mirror and one to the main server.
  EXPECT_EQ(servers.countRequests("/data" + header), 2u);
  EXPECT_TRUE(TemporaryFolderEmpties());

  // Once every batch has ended a mirror is in use again, chosen afresh.
  ASSERT_TRUE(drained());
  // Chicago belongs to the second mirror. The change was made before the batch started, yet the
  // batch still used the first mirror, because the zone is read when the manager goes idle.
  EXPECT_EQ(manager->serverBase(), servers.base(DataServerRole::SecondMirror));
  const std::string west = Fragment("west");
  servers.serve(DataServerRole::SecondMirror, west, {.body = "w"});
  Outcome next;
  // The header file is on disk by now, so west is the one fragment to fetch. The batch ends with 0
  // and not 3, as there was still something to do.
  manager->downloadResources({Fragment("header"), west}, "Label", "g", 0, next.handler());
  ASSERT_TRUE(testsupport::waitFor([&] { return next.done(); }));
  EXPECT_EQ(next.statuses, std::vector<int>{0});
  EXPECT_EQ(servers.countRequests("/data" + west), 1u);
  EXPECT_EQ(servers.requestLog(DataServerRole::SecondMirror).size(), 1u);
}

TEST_F(DataDownloadManagerTest, AnOverlongFileOrARedirectElsewhereNeverLands) {
  // A small limit gives both sides of the bound: 5000 bytes must fail and exactly 4096 must pass,
  // so the limit itself is allowed.
  makeManager(4096);
  const std::string overlong = Fragment("overlong"), moved = Fragment("moved"), fine = Fragment("fine");
  servers.serveEverywhere(overlong, {.body = Body('o', 5000)});
  servers.serveEverywhere(fine, {.body = Body('f', 4096)});
  testsupport::HttpServer elsewhere;
  HttpResponse planted = HttpResponse::text(200, "planted");
  // The planted answer carries a correct digest, so the checksum check could not keep it out;
  // refusing the redirect has to.
  planted.headers.emplace_back("X-QV-Content-MD5", testsupport::DataServer::md5Base64("planted"));
  elsewhere.route("GET", "/planted", planted);
  HttpResponse redirect;
  redirect.status = 302;
  redirect.headers = {{"Location", elsewhere.url("/planted")}};
  // Both servers redirect, otherwise the fallback to the main server would deliver the file and
  // hide the refusal.
  servers.server(DataServerRole::FirstMirror).route("GET", "/data" + moved, redirect);
  servers.server(DataServerRole::Main).route("GET", "/data" + moved, redirect);

  Outcome tooLong, redirected, good;
  // Three separate groups, because a failed fragment fails its whole group and would cover up the
  // good one.
  manager->downloadResources({overlong}, "Overlong", "overlong", 1, tooLong.handler());
  manager->downloadResources({moved}, "Moved", "moved", 1, redirected.handler());
  manager->downloadResources({fine}, "Fine", "fine", 1, good.handler());
  ASSERT_TRUE(testsupport::waitFor([&] { return tooLong.done() && redirected.done() && good.done(); }));
  EXPECT_EQ(tooLong.statuses, std::vector<int>{1});
  EXPECT_EQ(redirected.statuses, std::vector<int>{1});
  EXPECT_EQ(good.statuses, std::vector<int>{0});
  EXPECT_FALSE(std::filesystem::exists(Path(overlong)));
  EXPECT_FALSE(std::filesystem::exists(Path(moved)));
  EXPECT_TRUE(std::filesystem::exists(Path(fine)));
  // Stronger than a missing file: the redirect was not even followed.
  EXPECT_TRUE(elsewhere.requests().empty());
  ASSERT_TRUE(drained());
  EXPECT_TRUE(TemporaryFolderEmpties());
}

TEST_F(DataDownloadManagerTest, FailureOnTheMainServerFailsOnlyTheGroupsHoldingIt) {
  const std::string missing = Fragment("missing"), withIt = Fragment("with"), other = Fragment("other");
  // The 503 sends the manager to the main server, and the 404 there is final, as no further server
  // is left to try.
  servers.serve(DataServerRole::FirstMirror, missing, {.body = "", .status = 503});
  servers.serve(DataServerRole::Main, missing, {.body = "", .status = 404});
  // Both slow fragments are served everywhere because the switch can restart them on the main
  // server. Their delay keeps them unfinished when the failure arrives.
  servers.serveEverywhere(withIt, {.body = Body('w', 10000), .delay = 0.5});
  servers.serveEverywhere(other, {.body = Body('o', 10000), .checksum = Checksum::File, .delay = 0.5});
  Outcome failing, going;
  manager->downloadResources({missing, withIt}, "Failing", "failing", 1, failing.handler());
  manager->downloadResources({other}, "Going", "going", 0, going.handler());
  ASSERT_TRUE(testsupport::waitFor([&] { return failing.done() && going.done(); }));
  EXPECT_EQ(failing.statuses, std::vector<int>{1});
  EXPECT_EQ(going.statuses, std::vector<int>{0});
  EXPECT_TRUE(std::filesystem::exists(Path(other)));
  EXPECT_FALSE(std::filesystem::exists(Path(missing)));
  EXPECT_TRUE(logHas("DataDownloadManager: Downloads are failing."));
  EXPECT_TRUE(logHas("DataDownloadManager: Completed fragment: " + missing));
  EXPECT_TRUE(logHas("\t with HTTP error code 404: " + servers.base(DataServerRole::Main) + missing));
  // The rest of the failed group could still end late, so everything is drained before checking
  // that no second answer came.
  ASSERT_TRUE(drained());
  testsupport::runUntilIdle();
  EXPECT_EQ(failing.statuses.size(), 1u);
  EXPECT_TRUE(TemporaryFolderEmpties());
}

TEST_F(DataDownloadManagerTest, CancellingAGroupMidTransfer) {
  const std::string slow = Fragment("slow"), other = Fragment("other");
  // Chunks 0.4 seconds apart hold the transfer open long enough to cancel it partway.
  servers.serveEverywhere(slow, {.body = Body('s', 400000), .chunked = true, .chunkDelay = 0.4});
  servers.serveEverywhere(other, {.body = Body('o', 10000), .delay = 0.6});
  Outcome cancelled, going;
  manager->downloadResources({slow}, "Slow", "slow", 0, cancelled.handler());
  manager->downloadResources({other}, "Other", "other", 0, going.handler());
  // Partway: the first chunk has arrived (progress 0.5 for a body without a length).
  ASSERT_TRUE(testsupport::waitFor([&] { return !delegate->progressByGroup["slow"].empty(); }));
  EXPECT_EQ(delegate->progressByGroup["slow"].front(), 0.5);
  // The group has one fragment, so its progress equals that fragment's. An unknown group name
  // reads as 0.
  EXPECT_DOUBLE_EQ(manager->getGroupProgress("slow"), 0.5);
  EXPECT_DOUBLE_EQ(manager->getGroupProgress("none"), 0.0);
  manager->cancelGroup("slow");
  // The group is gone as soon as cancelGroup returns, before the wait for its handler.
  EXPECT_FALSE(manager->isGroupQueued("slow"));
  ASSERT_TRUE(testsupport::waitFor([&] { return cancelled.done() && going.done(); }));
  ASSERT_TRUE(drained());
  testsupport::runUntilIdle();
  EXPECT_EQ(cancelled.statuses, std::vector<int>{2});
  EXPECT_EQ(going.statuses, std::vector<int>{0});
  EXPECT_FALSE(std::filesystem::exists(Path(slow)));
  EXPECT_TRUE(std::filesystem::exists(Path(other)));
  // Read directly and without waiting: after the drain, the cancelled transfer must already have
  // removed its file.
  EXPECT_EQ(TemporaryLeftovers(), std::vector<std::string>{});
  // Cancelling is not a server failure, so it must not move the other group to the main server.
  EXPECT_FALSE(logHas("DataDownloadManager: Switching to fallback server."));
}

TEST_F(DataDownloadManagerTest, ResetAndChunkedTransfersAndChecksumFileWithNewline) {
  const std::string reset = Fragment("reset"), chunked = Fragment("chunked");
  const std::string resetBody = Body('r', 200000), chunkedBody = Body('c', 50000);
  // The mirror breaks this transfer off, and the broken connection must lead to the fallback just
  // as a wrong digest does.
  servers.serve(DataServerRole::FirstMirror, reset, {.body = resetBody, .reset = true});
  servers.serve(DataServerRole::Main, reset, {.body = resetBody, .checksum = Checksum::File});
  // Served everywhere, as it may still be running on the mirror when the other fragment causes the
  // switch and then has to come from the main server.
  servers.serveEverywhere(chunked, {.body = chunkedBody, .checksum = Checksum::File, .chunked = true});
  Outcome outcome;
  manager->downloadResources({reset, chunked}, "Label", "g", 0, outcome.handler());
  ASSERT_TRUE(testsupport::waitFor([&] { return outcome.done(); }));
  EXPECT_EQ(outcome.statuses, std::vector<int>{0});
  EXPECT_EQ(testsupport::ReadFile(Path(reset)), resetBody);
  EXPECT_EQ(testsupport::ReadFile(Path(chunked)), chunkedBody);
  EXPECT_TRUE(logHas("DataDownloadManager: Switching to fallback server."));
  EXPECT_TRUE(TemporaryFolderEmpties());
}

TEST_F(DataDownloadManagerTest, UnsafeOrClashingFragmentsNeverTouchFiles) {
  // A path leaving the data folder refuses the whole batch before anything is fetched.
  Outcome refused;
  // One good fragment does not save the batch: the paths are judged together and the handler hears
  // a single failure.
  manager->downloadResources({Fragment("fine"), "/Maps/../../escape"}, "Label", "bad", 0, refused.handler());
  ASSERT_TRUE(testsupport::waitFor([&] { return refused.done(); }));
  EXPECT_EQ(refused.statuses, std::vector<int>{1});
  EXPECT_FALSE(manager->isGroupQueued("bad"));

  // A file that appears while its download runs is never replaced, not on the mirror nor
  // on the main server.
  const std::string clash = Fragment("clash");
  servers.serveEverywhere(clash, {.body = Body('n', 20000), .delay = 0.4});
  Outcome outcome;
  manager->downloadResources({clash}, "Label", "g", 0, outcome.handler());
  // A request at the mirror shows that the manager has already found the file absent. Writing it
  // earlier would end the batch with 3 and never reach the move.
  ASSERT_TRUE(servers.server(DataServerRole::FirstMirror).waitForRequests(1));
  testsupport::WriteFile(Path(clash), "kept");
  ASSERT_TRUE(testsupport::waitFor([&] { return outcome.done(); }));
  EXPECT_EQ(outcome.statuses, std::vector<int>{1});
  EXPECT_EQ(testsupport::ReadFile(Path(clash)), "kept");
  EXPECT_TRUE(logHas("\t with file move failure!"));
  // The failed move on the mirror leads to one more attempt on the main server, and that one fails
  // in the same way.
  EXPECT_TRUE(servers.requestLog(DataServerRole::Main).size() == 1u);
  EXPECT_TRUE(TemporaryFolderEmpties());
}

TEST_F(DataDownloadManagerTest, ExpiredBackgroundTimeCancelsEverything) {
  auto application = std::make_shared<ui::Application>();
  ui::Application::setSharedApplication(application);
  const std::string slow = Fragment("slow");
  servers.serveEverywhere(slow, {.body = Body('s', 100000), .chunked = true, .chunkDelay = 0.3});
  Outcome outcome;
  manager->downloadResources({slow}, "Label", "g", 0, outcome.handler());
  // The background task exists for running downloads, so the test waits for one before it leaves
  // the foreground.
  ASSERT_TRUE(testsupport::waitFor([&] { return manager->hasDownloads(); }));

  application->enterBackground();
  EXPECT_EQ(application->backgroundTaskCount(), 1u);
  application->enterForeground();  // back in time: nothing is cancelled
  EXPECT_EQ(application->backgroundTaskCount(), 0u);
  application->enterBackground();
  // The second trip to the background runs out of time, which cancels the batch with status 2; the
  // first one, cut short by the return, left it running.
  application->expireBackgroundTasks();
  EXPECT_EQ(application->backgroundTaskCount(), 0u);
  ASSERT_TRUE(testsupport::waitFor([&] { return outcome.done(); }));
  EXPECT_EQ(outcome.statuses, std::vector<int>{2});
  // The shared application outlives the test, so it is cleared for the tests that follow.
  ui::Application::setSharedApplication(nullptr);
}

}  // namespace
