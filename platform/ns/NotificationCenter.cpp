/*
 * Keeps observers in registration order and delivers a notification by first collecting the
 * matching ones under the mutex, then calling their blocks with it released. A block may therefore
 * add, remove or post without deadlock. The collected shared pointers keep an observer alive even
 * when a removal takes it off the list meanwhile.
 */
#include "platform/ns/NotificationCenter.h"

#include <atomic>

namespace ns {

struct NotificationCenter::Observer {
  Token token;
  std::string name;
  NotificationObject object;
  Block block;
  // Atomic because post reads it without holding mutex_.
  std::atomic<bool> removed{false};
};

NotificationCenter& NotificationCenter::defaultCenter() {
  // Never destroyed: threads of the dispatch pool may still post while the process's
  // static objects go away.
  static NotificationCenter* center = new NotificationCenter;
  return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, const NotificationObject& object,
                                                          Block block) {
  auto observer = std::make_shared<Observer>();
  observer->name = name;
  observer->object = object;
  observer->block = std::move(block);
  std::lock_guard lock(mutex_);
  observer->token = nextToken_++;
  observers_.push_back(observer);
  return observer->token;
}

void NotificationCenter::removeObserver(Token token) {
  // Carries the observer out of the locked scope, so that destroying its block, and whatever that
  // captured, cannot re-enter a held mutex_.
  std::shared_ptr<Observer> removed;
  {
    std::lock_guard lock(mutex_);
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
      if ((*it)->token == token) {
        removed = std::move(*it);
        observers_.erase(it);
        break;
      }
    }
  }
  if (removed) removed->removed = true;
  // The block is released here or, when a post is calling it, when that post lets go.
}

void NotificationCenter::post(const std::string& name, const NotificationObject& object, const Value& userInfo) {
  post(Notification{name, object, userInfo});
}

void NotificationCenter::post(const Notification& notification) {
  std::vector<std::shared_ptr<Observer>> matching;
  {
    std::lock_guard lock(mutex_);
    for (const auto& observer : observers_) {
      if (!observer->name.empty() && observer->name != notification.name) continue;
      if (!observer->object.isNull() && !(observer->object == notification.object)) continue;
      matching.push_back(observer);
    }
  }
  // The flag is checked just before each call, so a block that removes a later observer of this
  // same post prevents its call.
  for (const auto& observer : matching)
    if (!observer->removed) observer->block(notification);
}

}  // namespace ns
