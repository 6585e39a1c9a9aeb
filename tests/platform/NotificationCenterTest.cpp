/*
 * Checks how a notification center picks the observers for a post, what they receive and how
 * registration may change while posts are running. Each test registers closures that append to a
 * local string, list or counter, posts, and then reads that record straight away, so it relies on
 * observers having run when post returns. The closures capture locals by reference, so they must
 * not be called once the test has ended. Most tests get this from a center of their own, while the
 * threaded one uses the shared default center and has to remove its observers.
 */
#include "platform/ns/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using ns::Notification;
using ns::NotificationCenter;
using ns::NotificationObject;

struct Monitor {
  int id;
};

TEST(NotificationCenterTest, DeliversInRegistrationOrderToMatchingNames) {
  NotificationCenter center;
  std::string calls;
  center.addObserver("OVObjectsChanged", {}, [&](const Notification&) { calls += "a"; });
  center.addObserver("OVFavoritesReloaded", {}, [&](const Notification&) { calls += "x"; });
  // An empty name matches posts of every name. It adds "*" and three letters of the name, so its
  // place between "a" and "b" shows that it keeps its turn in registration order: "a", "*OVO",
  // "b".
  center.addObserver("", {}, [&](const Notification& n) { calls += "*" + n.name.substr(0, 3); });
  center.addObserver("OVObjectsChanged", {}, [&](const Notification&) { calls += "b"; });
  center.post("OVObjectsChanged");
  EXPECT_EQ(calls, "a*OVOb");
  calls.clear();
  center.post("Unobserved");
  EXPECT_EQ(calls, "*Uno");
}

TEST(NotificationCenterTest, FiltersByObjectIdentity) {
  NotificationCenter center;
  auto wifi = std::make_shared<Monitor>(Monitor{1});
  auto internet = std::make_shared<Monitor>(Monitor{2});
  std::vector<std::string> calls;
  // The filter is this very object: a post carrying the other monitor, or no object, does not
  // reach the closure.
  center.addObserver("Reachability", wifi, [&](const Notification&) { calls.push_back("wifi only"); });
  center.addObserver("Reachability", {}, [&](const Notification& n) {
    auto monitor = n.object.shared<Monitor>();
    calls.push_back(monitor ? "any " + std::to_string(monitor->id) : "any nil");
  });
  // A text filter compares by content, since the string posted below is a different object with
  // the same characters.
  center.addObserver("MapCache", std::string("area-1"),
                     [&](const Notification& n) { calls.push_back(*n.object.text()); });

  center.post("Reachability", internet);
  center.post("Reachability", wifi);
  // No object at all: the unfiltered observer still runs and finds no monitor, hence "any nil".
  center.post("Reachability");
  center.post("MapCache", "area-2");
  center.post("MapCache", "area-1");
  EXPECT_EQ(calls, (std::vector<std::string>{"any 2", "wifi only", "any 1", "any nil", "area-1"}));
}

TEST(NotificationCenterTest, CarriesPointerValuesAndUserInfo) {
  NotificationCenter center;
  std::vector<int> changed{1, 2, 3};
  const std::vector<int>* seen = nullptr;
  bool finalFlag = false;
  center.addObserver("Changed", {}, [&](const Notification& n) {
    seen = n.object.pointer<std::vector<int>>();
    EXPECT_EQ(n.object.pointer<Monitor>(), nullptr);          // another type gives nothing
    EXPECT_EQ(n.object.shared<std::vector<int>>(), nullptr);  // a pointer value is not owned
    finalFlag = n.userInfo["kMapViewDidChangeBoundsFinal"].boolValue();
  });
  // The object is the bare address of a local, so the vector has to outlive the post.
  center.post("Changed", NotificationObject::pointer(&changed),
              ns::Value(ns::Value::Dictionary{{"kMapViewDidChangeBoundsFinal", true}}));
  EXPECT_EQ(seen, &changed);
  EXPECT_TRUE(finalFlag);
}

TEST(NotificationCenterTest, RemovalDuringAPostIsSafeAndTakesEffectAtOnce) {
  NotificationCenter center;
  std::string calls;
  // Declared ahead of the closures because the first one reads first and third when it runs, after
  // both have been assigned.
  NotificationCenter::Token first = 0, second = 0, third = 0;
  first = center.addObserver("N", {}, [&](const Notification&) {
    calls += "1";
    center.removeObserver(first);  // itself
    center.removeObserver(third);  // one that has not run yet
  });
  second = center.addObserver("N", {}, [&](const Notification&) {
    calls += "2";
    // Added during the post: waits for the next one.
    center.addObserver("N", {}, [&](const Notification&) { calls += "4"; });
  });
  third = center.addObserver("N", {}, [&](const Notification&) { calls += "3"; });
  center.post("N");
  // The first observer removed the third before its turn, so "3" is missing. The second still ran
  // although the first had removed itself in the middle of the post.
  EXPECT_EQ(calls, "12");
  calls.clear();
  center.post("N");
  // The second observer runs and adds another "4" observer, which waits in turn. Only the one
  // added during the first post runs now, hence a single "4".
  EXPECT_EQ(calls, "24");
  center.removeObserver(second);
  center.removeObserver(second);  // twice is harmless
  center.removeObserver(12345);
}

TEST(NotificationCenterTest, ObserversCanBeAddedRemovedAndPostedToFromManyThreads) {
  // The default center outlives this test, so the observer that refers to the local counter is
  // removed before the test returns.
  NotificationCenter& center = NotificationCenter::defaultCenter();
  std::atomic<int> received{0};
  NotificationCenter::Token stable = center.addObserver("Threaded", {}, [&](const Notification&) { ++received; });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto token = center.addObserver("Threaded", {}, [](const Notification&) {});
        center.post("Threaded");
        center.removeObserver(token);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  center.removeObserver(stable);
  // 4 threads times 200 posts. The stable observer must hear each post once, whatever the other
  // threads add or remove meanwhile.
  EXPECT_EQ(received, 800);
  center.post("Threaded");
  EXPECT_EQ(received, 800);
}

}  // namespace
