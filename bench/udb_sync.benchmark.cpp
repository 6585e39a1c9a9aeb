// A full initial sync of 10,000 pins against the loopback sync server: one device
// pushes its whole Favorites tree, another (fresh) device pulls and merges it. The first
// sync of homes of 100,000 and 1,000,000 pins, with the main thread's longest stretch. Beside
// them, the bare HTTP round trip of a body of the same size to the same server (the
// transport's share) and the records' Base64 and JSON work alone. Objects per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/UDB/AuthManager.h"
#include "app/UDB/OVWebServices.h"
#include "app/UDB/RecordWriter.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"
#include "base/System.h"
#include "bench/MainThreadProbe.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/UbiquitousKeyValueStore.h"
#include "platform/ns/UserDefaults.h"
#include "platform/reach/Reachability.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/SyncServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

constexpr int kPins = 10000;
constexpr char kUser[] = "bench-user";
constexpr char kSecret[] = "bench-secret";

struct Device {
  Device(const std::filesystem::path& root, std::shared_ptr<ns::UbiquitousBackingStore> account,
         const testsupport::SyncServer& server) {
    std::filesystem::create_directories(root / "Data");
    settings = std::make_shared<ns::UserDefaults>((root / "prefs.plist").string());
    auto keys = std::make_shared<keychain::Store>("Quenvale", "shared", (root / "Keychains").string());
    cloud = ns::UbiquitousKeyValueStore::deviceWithBackingStore(std::move(account));
    auto web = std::make_shared<OVWebServicesManager>(kUser, kSecret, server.baseURL(), 60);
    auth = AuthManager::create(keys, cloud, settings, web);
    sync = SyncManager::create((root / "Data").string());
    helper = std::make_unique<UDBHelper>((root / "UDB2").string(), sync);
    sync->setCollaborators(helper.get(), auth, web, cloud);
    testsupport::runUntilIdle();
  }
  // The first round trip of a launch: registration, pull, push.
  void sync_(double seconds = 600) {
    auto monitor = reach::Reachability::reachabilityForInternetConnection();
    monitor->setStatusForTesting(reach::ReachableViaWiFi);
    sync->reachabilityChanged(ns::Notification{reach::kReachabilityChangedNotification, monitor, {}});
    testsupport::waitFor([&] { return !sync->syncActive(); }, seconds);
  }
  std::shared_ptr<ns::UserDefaults> settings;
  std::shared_ptr<ns::UbiquitousKeyValueStore> cloud;
  std::shared_ptr<AuthManager> auth;
  std::shared_ptr<SyncManager> sync;
  std::unique_ptr<UDBHelper> helper;
};

std::vector<RefPtr<UserObject>> Pins(int count = kPins) {
  std::vector<RefPtr<UserObject>> pins;
  for (int i = 0; i < count; ++i) {
    RefPtr<UserPin> pin(
        CreateUserPin(UserPin::kNewPin, {unsigned(1000 + i), unsigned(5000 + i)}, "pin " + std::to_string(i)));
    pin->notes = "a note of moderate length for pin " + std::to_string(i);
    pins.emplace_back(pin.get());
  }
  return pins;
}

void EnableSync() { ns::UserDefaults::standardUserDefaults()->setBoolForKey(true, "SyncEnabled"); }

// Push: a device holding 10,000 favourites syncs for the first time.
void BM_InitialSyncPush(benchmark::State& state) {
  testsupport::TemporarySandbox sandbox;
  EnableSync();
  std::vector<RefPtr<UserObject>> pins = Pins();
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::TempDir dir;
    testsupport::SyncServer server(kUser, kSecret);
    auto device = std::make_unique<Device>(dir.path() / "A", std::make_shared<ns::UbiquitousBackingStore>(), server);
    if (!device->helper->addObjectsToGroup(pins, device->helper->favorites()))
      state.SkipWithError("the pins were not stored");
    device->sync->removeAllPendingEvents();
    state.ResumeTiming();
    device->sync_();
    state.PauseTiming();
    if (device->sync->hasPendingUpdates()) state.SkipWithError("events left after the push");
    device.reset();
    testsupport::runUntilIdle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPins);
}
BENCHMARK(BM_InitialSyncPush)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Pull: a fresh device of the same account receives and merges the 10,000 pins.
void BM_InitialSyncPull(benchmark::State& state) {
  testsupport::TemporarySandbox sandbox;
  EnableSync();
  testsupport::TempDir dir;
  testsupport::SyncServer server(kUser, kSecret);
  auto account = std::make_shared<ns::UbiquitousBackingStore>();
  {
    Device source(dir.path() / "source", account, server);
    if (!source.helper->addObjectsToGroup(Pins(), source.helper->favorites()))
      state.SkipWithError("the pins were not stored");
    source.sync_();
  }
  testsupport::runUntilIdle();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto device = std::make_unique<Device>(dir.path() / ("pull" + std::to_string(round++)), account, server);
    state.ResumeTiming();
    device->sync_();
    state.PauseTiming();
    if (device->helper->favorites()->children().size() != size_t(kPins))
      state.SkipWithError("pins missing after the pull");
    device.reset();
    testsupport::runUntilIdle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPins);
}
BENCHMARK(BM_InitialSyncPull)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A first sync of a big home: registration, pull, the tree compiled and pushed in pages
// until nothing is pending. Time to done, and the main thread's longest stretch meanwhile.
void BM_FirstSyncOfABigHome(benchmark::State& state) {
  testsupport::TemporarySandbox sandbox;
  EnableSync();
  const int count = int(state.range(0));
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::TempDir dir;
    testsupport::SyncServer server(kUser, kSecret);
    auto device = std::make_unique<Device>(dir.path() / "A", std::make_shared<ns::UbiquitousBackingStore>(), server);
    if (!device->helper->addObjectsToGroup(Pins(count), device->helper->favorites()))
      state.SkipWithError("the pins were not stored");
    device->sync->removeAllPendingEvents();
    device->sync->savePendingEvents();
    testsupport::runUntilIdle();
    state.ResumeTiming();
    {
      benchprobe::MainThreadProbe probe;
      device->sync_(3600);
      longest = std::max(longest, probe.longestMilliseconds());
    }
    state.PauseTiming();
    if (device->sync->hasPendingUpdates()) state.SkipWithError("events left after the push");
    device.reset();
    testsupport::runUntilIdle();
    state.ResumeTiming();
  }
  state.counters["main_thread_longest_ms"] = longest;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FirstSyncOfABigHome)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Reference: the transport alone, one POST of a body as large as the push's to the
// same server, answered at once.
void BM_LoopbackPostOfThePushSize(benchmark::State& state) {
  testsupport::TemporarySandbox sandbox;
  std::vector<RefPtr<UserObject>> pins = Pins();
  ns::Value::Array entries;
  for (const auto& pin : pins) {
    std::string record;
    udb::SerializeUserObject(udb::kModernRecordOptions, &record, pin.get());
    entries.emplace_back(ns::Value::Dictionary{{"uuid", pin->uuid.ToString()}, {"data", Base64Encode(record)}});
  }
  ns::Value body(ns::Value::Dictionary{{"updates", std::move(entries)}});
  testsupport::SyncServer server(kUser, kSecret);
  server.http().route("POST", "/api/v1/echo", testsupport::HttpResponse::json(200, R"({"status":0})"));
  OVWebServicesManager client(kUser, kSecret, server.baseURL(), 60);
  for (auto _ : state) {
    bool done = false;
    client.sendEndpoint("echo", body, [&](auto) { done = true; });
    testsupport::waitFor([&] { return done; }, 600);
  }
  state.SetItemsProcessed(state.iterations() * kPins);
}
BENCHMARK(BM_LoopbackPostOfThePushSize)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
