#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Activity.h"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>
#include <vector>

#include "platform/dispatch/Scheduler.h"
#include "platform/ns/Clock.h"

namespace dispatch {
namespace {

using detail::Scheduler;

// The queues whose blocks the calling thread is running, innermost last. A serial
// queue is named by its shared state, which outlives the Queue object while blocks
// remain.
thread_local std::vector<const void*> t_heldQueues;

class HeldScope {
 public:
  explicit HeldScope(const void* queue) { t_heldQueues.push_back(queue); }
  ~HeldScope() { t_heldQueues.pop_back(); }
  HeldScope(const HeldScope&) = delete;
  HeldScope& operator=(const HeldScope&) = delete;
};

bool IsHeld(const void* queue) {
  return std::find(t_heldQueues.begin(), t_heldQueues.end(), queue) != t_heldQueues.end();
}

void NameThread(const std::string& label) {
  // The kernel keeps 15 characters; the end of a reverse-DNS label tells queues apart.
  std::string name = label.size() > 15 ? label.substr(label.size() - 15) : label;
  pthread_setname_np(pthread_self(), name.c_str());
}

const std::thread::id& MainThreadId() {
  static const std::thread::id id = std::this_thread::get_id();
  return id;
}
// Static initialisation runs on the process's first thread: note it there.
[[maybe_unused]] const bool g_mainThreadNoted = (MainThreadId(), true);

// A one-shot hand-over between two threads: one marks it, the other waits for it.
class Signal {
 public:
  void set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    condition_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    condition_.wait(lock, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  bool set_ = false;
};

class MainQueue final : public Queue {
 public:
  MainQueue() : Queue("main") {}

 private:
  void enqueue(Block block) override { Scheduler::shared().postToMain(std::move(block)); }

  void runSync(const Block& block) override {
    if (isMainThread()) {
      block();
      return;
    }
    auto done = std::make_shared<Signal>();
    Scheduler::shared().postToMain([&block, done] {
      block();
      done->set();
    });
    done->wait();
  }
};

class SerialQueue final : public Queue {
 public:
  explicit SerialQueue(const std::string& label) : Queue(label), state_(std::make_shared<State>()) {
    thread_ = std::thread([state = state_, label] {
      NameThread(label);
      Work(*state);
    });
  }

  ~SerialQueue() override {
    bool idle;
    {
      std::lock_guard lock(state_->mutex);
      state_->closing = true;
      idle = state_->items.empty() && !state_->busy;
    }
    state_->condition.notify_all();
    // An idle thread ends at once. One with work left drains it on its own, so that
    // dropping a queue never waits for blocks that may themselves wait for the caller.
    if (idle && thread_.get_id() != std::this_thread::get_id())
      thread_.join();
    else
      thread_.detach();
  }

 private:
  struct Item {
    Block block;
    std::shared_ptr<Signal> granted;  // set for a sync call: its caller may run now
    std::shared_ptr<Signal> finished;
  };
  struct State {
    std::mutex mutex;
    std::condition_variable condition;
    std::deque<Item> items;
    bool closing = false;
    bool busy = false;
  };

  static void Work(State& state) {
    std::unique_lock lock(state.mutex);
    for (;;) {
      state.condition.wait(lock, [&] { return !state.items.empty() || state.closing; });
      if (state.items.empty()) return;
      Item item = std::move(state.items.front());
      state.items.pop_front();
      state.busy = true;
      lock.unlock();
      if (item.granted) {
        item.granted->set();
        item.finished->wait();
      } else {
        HeldScope held(&state);
        item.block();
      }
      item = {};  // captured objects go before the lock is taken again
      lock.lock();
      state.busy = false;
    }
  }

  void push(Item item) {
    {
      std::lock_guard lock(state_->mutex);
      state_->items.push_back(std::move(item));
    }
    state_->condition.notify_all();
  }

  void enqueue(Block block) override { push(Item{std::move(block), nullptr, nullptr}); }

  void runSync(const Block& block) override {
    if (IsHeld(state_.get())) {
      block();
      return;
    }
    auto granted = std::make_shared<Signal>();
    auto finished = std::make_shared<Signal>();
    push(Item{nullptr, granted, finished});
    granted->wait();
    struct Finish {
      Signal& signal;
      ~Finish() { signal.set(); }
    } finish{*finished};
    HeldScope held(state_.get());
    block();
  }

  std::shared_ptr<State> state_;
  std::thread thread_;
};

// The threads behind the global queues. Never destroyed; its threads wait for work for
// the life of the process.
class Pool {
 public:
  static Pool& shared() {
    static Pool* pool = new Pool;
    return *pool;
  }

  void push(Priority priority, const void* queue, Block block) {
    {
      std::lock_guard lock(mutex_);
      lanes_[static_cast<size_t>(priority)].push_back(Item{queue, std::move(block)});
      if (!started_) {
        started_ = true;
        const unsigned count = std::max(4u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) std::thread([this] { work(); }).detach();
      }
    }
    condition_.notify_one();
  }

 private:
  struct Item {
    const void* queue;
    Block block;
  };

  void work() {
    NameThread("dispatch.global");
    std::unique_lock lock(mutex_);
    for (;;) {
      auto lane = lanes_.end();
      condition_.wait(lock, [&] {
        lane = std::find_if(lanes_.begin(), lanes_.end(), [](const auto& l) { return !l.empty(); });
        return lane != lanes_.end();
      });
      Item item = std::move(lane->front());
      lane->pop_front();
      lock.unlock();
      {
        HeldScope held(item.queue);
        item.block();
      }
      item = {};
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable condition_;
  std::array<std::deque<Item>, 4> lanes_;  // by Priority, highest first
  bool started_ = false;
};

class GlobalQueue final : public Queue {
 public:
  GlobalQueue(Priority priority, const char* label) : Queue(label), priority_(priority) {}

 private:
  void enqueue(Block block) override { Pool::shared().push(priority_, this, std::move(block)); }
  void runSync(const Block& block) override {
    HeldScope held(this);
    block();
  }

  const Priority priority_;
};

}  // namespace

std::shared_ptr<Queue> mainQueue() {
  static auto* queue = new std::shared_ptr<Queue>(std::make_shared<MainQueue>());
  return *queue;
}

std::shared_ptr<Queue> createSerialQueue(const std::string& label) { return std::make_shared<SerialQueue>(label); }

std::shared_ptr<Queue> globalQueue(Priority priority) {
  static auto* queues = new std::array<std::shared_ptr<Queue>, 4>{
      std::make_shared<GlobalQueue>(Priority::High, "global.high"),
      std::make_shared<GlobalQueue>(Priority::Default, "global.default"),
      std::make_shared<GlobalQueue>(Priority::Low, "global.low"),
      std::make_shared<GlobalQueue>(Priority::Background, "global.background"),
  };
  return (*queues)[static_cast<size_t>(priority)];
}

namespace {

std::atomic<size_t>& BackgroundBlocks() {
  static std::atomic<size_t> count{0};
  return count;
}

// Counts the block from now until it has run (or is dropped unrun, as a queue that
// goes away may), so a caller can tell when work off the main thread has settled.
struct CountedBlock {
  explicit CountedBlock(Block b) : block(std::move(b)) { BackgroundBlocks().fetch_add(1); }
  ~CountedBlock() { BackgroundBlocks().fetch_sub(1); }
  Block block;
};

}  // namespace

size_t backgroundBlocks() { return BackgroundBlocks().load(); }

void async(const std::shared_ptr<Queue>& queue, Block block) {
  if (!queue || !block) return;
  if (queue == mainQueue()) {
    queue->enqueue(std::move(block));
    return;
  }
  auto counted = std::make_shared<CountedBlock>(std::move(block));
  queue->enqueue([counted = std::move(counted)]() mutable {
    auto held = std::move(counted);
    held->block();
  });
}

void sync(const std::shared_ptr<Queue>& queue, const Block& block) {
  if (queue && block) queue->runSync(block);
}

void after(double seconds, const std::shared_ptr<Queue>& queue, Block block) {
  if (!queue || !block) return;
  if (!(seconds > 0)) seconds = 0;  // also NaN
  const double deadline = ns::Clock::current()->now() + seconds;
  Scheduler::shared().schedule(deadline,
                               [queue, block = std::move(block)](double) mutable { async(queue, std::move(block)); });
}

void once(OnceFlag& flag, const Block& block) {
  std::call_once(flag, [&] {
    if (block) block();
  });
}

bool isMainThread() { return std::this_thread::get_id() == MainThreadId(); }

}  // namespace dispatch
