// Dispatch queues: the main queue, serial queues with a thread each, and a small pool
// of concurrent global queues.
//
// - mainQueue(): its blocks run on the main thread, one at a time in FIFO order, when
//   the main run loop runs (ns::RunLoop) or a test pumps it.
// - createSerialQueue(label): blocks run one at a time in FIFO order on the queue's own
//   thread. The thread ends once the last reference to the queue is gone and the
//   blocks still queued have run; nothing waits for that.
// - globalQueue(priority): blocks run concurrently on a shared pool of threads; higher
//   priorities are served first.
//
// sync() waits until the block has run. On a serial or global queue the block runs on
// the calling thread once the queue's earlier blocks are done, as the platform does.
// It does not deadlock when the caller already runs on the target queue (directly or
// through an enclosing sync), nor for the main queue on the main thread: the block
// then runs at once. Any other cycle of sync calls deadlocks, as it would on the phone.
//
// after() schedules on the current ns::Clock: under a virtual clock a delayed block
// becomes due only when virtual time reaches its deadline. Delayed blocks and timers
// fire in deadline order.
//
// Thread safety: every function may be called from any thread; a null queue does
// nothing. Queues are held by std::shared_ptr.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace dispatch {

using Block = std::function<void()>;

class Queue {
 public:
  virtual ~Queue() = default;
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  const std::string& label() const { return label_; }

 protected:
  explicit Queue(std::string label) : label_(std::move(label)) {}

 private:
  friend void async(const std::shared_ptr<Queue>& queue, Block block);
  friend void sync(const std::shared_ptr<Queue>& queue, const Block& block);
  virtual void enqueue(Block block) = 0;
  virtual void runSync(const Block& block) = 0;

  const std::string label_;
};

enum class Priority { High, Default, Low, Background };

std::shared_ptr<Queue> mainQueue();
std::shared_ptr<Queue> createSerialQueue(const std::string& label);
std::shared_ptr<Queue> globalQueue(Priority priority = Priority::Default);

void async(const std::shared_ptr<Queue>& queue, Block block);
void sync(const std::shared_ptr<Queue>& queue, const Block& block);
// Runs block on queue once `seconds` of clock time have passed (at once for 0 or less).
void after(double seconds, const std::shared_ptr<Queue>& queue, Block block);

using OnceFlag = std::once_flag;
// Runs block exactly once per flag, however many threads call; the others wait for it.
void once(OnceFlag& flag, const Block& block);

// The process's first thread, which runs the main queue.
bool isMainThread();

}  // namespace dispatch
