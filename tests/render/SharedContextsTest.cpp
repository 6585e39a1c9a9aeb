// The renderer's arrangement of two GL contexts in one share group: the frame context on
// the test's thread owns the tile pool and draws tiles, a tile context on a worker thread
// renders into pool textures through its super-sampler; fences hand each tile over.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "render/Primitives.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::ContextPtr;
using rendertest::GLTest;
using rendertest::LogCapture;
using rendertest::PixelGL;

// A thread with its own GL context in a share group, running posted jobs in order.
class GLWorker {
 public:
  explicit GLWorker(std::shared_ptr<ui::GLShareGroup> group) : thread_([this, group] { Run(group); }) {}
  ~GLWorker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

  template <class F>
  auto post(F job) -> std::future<decltype(job())> {
    auto task = std::make_shared<std::packaged_task<decltype(job())()>>(std::move(job));
    auto result = task->get_future();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back([task] { (*task)(); });
    }
    wake_.notify_one();
    return result;
  }

  bool started() {
    return post([this] { return context_ != nullptr; }).get();
  }

 private:
  void Run(std::shared_ptr<ui::GLShareGroup> group) {
    context_ = ui::GLContext::create(std::move(group));
    if (context_ && !ui::GLContext::setCurrentContext(context_)) context_.reset();
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) break;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
    ui::GLContext::setCurrentContext(nullptr);
  }

  std::shared_ptr<ui::GLContext> context_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

struct Colour {
  int r, g, b;
};
Colour ColourOf(int i) { return {(i * 37) % 256, (i * 91 + 50) % 256, (i * 13 + 100) % 256}; }

class SharedContextsTest : public GLTest {};

TEST_F(SharedContextsTest, TileRenderedOnOneThreadIsDrawnOnTheOther) {
  constexpr int kRounds = 100;
  LogCapture frameLog;
  ContextPtr frame = rendertest::InitContext(&frameLog);
  ASSERT_TRUE(frame);
  R_SetParam(frame.get(), R_PARAM_TILE_POOL_SIZE, 2);
  R_SetParam(frame.get(), R_PARAM_TILE_WIDTH, 256);
  R_SetParam(frame.get(), R_PARAM_TILE_HEIGHT, 256);
  ASSERT_EQ(R_InitTilePool(frame.get()), 0);
  std::shared_ptr<ui::GLFence> poolReady = ui::GLFence::insert();
  ASSERT_TRUE(poolReady);

  GLWorker worker(gl->sharegroup());
  ASSERT_TRUE(worker.started());
  LogCapture tileLog;
  ContextPtr tileContext;
  ASSERT_TRUE(
      worker
          .post([&] {
            if (!poolReady->waitInCurrentContext()) return false;
            // The frame context's compiled shaders are shared, as the renderer does.
            tileContext = rendertest::InitContext(&tileLog, frame.get());
            if (!tileContext) return false;
            r_context_t* c = tileContext.get();
            R_SetParam(c, R_PARAM_SAMPLES, 4);
            for (int name : {R_PARAM_TILE_WIDTH, R_PARAM_TILE_HEIGHT, R_PARAM_TARGET_WIDTH, R_PARAM_TARGET_HEIGHT})
              R_SetParam(c, name, 256);
            return R_InitRenderTarget(c) == 0;
          })
          .get());

  // The worker fills the tile with the round's colour and a white square in the middle,
  // then fences its commands.
  auto render = [&](r_tile* tile, int round) {
    return worker.post([&, tile, round]() -> std::shared_ptr<ui::GLFence> {
      r_context_t* c = tileContext.get();
      const Colour colour = ColourOf(round);
      R_SetClearColor(c, colour.r / 255.f, colour.g / 255.f, colour.b / 255.f, 1);
      if (R_BeginTarget(c, tile, 0, 0, 255, 255) != 0) return nullptr;
      R_SetColor(c, 1, 1, 1, 1);
      R_FillRect(c, 96, 96, 64, 64);
      if (R_EndTarget(c, false) != 0) return nullptr;
      return ui::GLFence::insert();
    });
  };

  rendertest::Canvas canvas(256, 256);
  r_tile* tiles[2] = {R_AllocTile(frame.get()), R_AllocTile(frame.get())};
  auto pending = render(tiles[0], 0);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::shared_ptr<ui::GLFence> fence = pending.get();
    ASSERT_TRUE(fence);
    // The next tile renders while this one is drawn; the texture this one used two rounds
    // ago was read back to the last pixel before.
    if (round + 1 < kRounds) pending = render(tiles[(round + 1) % 2], round + 1);
    ASSERT_TRUE(fence->waitInCurrentContext());

    canvas.beginFrame(frame.get(), 0, 0, 0, 1);
    R_DrawTile(frame.get(), tiles[round % 2], 0, 0, 256, 256, 1);
    R_EndFrame(frame.get());
    testsupport::RgbaImage image = canvas.read();
    const Colour colour = ColourOf(round);
    for (auto [x, y] : {std::pair{0, 0}, {255, 0}, {0, 255}, {255, 255}, {60, 200}})
      EXPECT_PIXEL_NEAR(PixelGL(image, x, y), colour.r, colour.g, colour.b, 255, 1);
    EXPECT_PIXEL_NEAR(PixelGL(image, 128, 128), 255, 255, 255, 255, 0);
    if (HasFailure()) break;
  }
  worker.post([&] { tileContext.reset(); }).get();
  if (!HasFailure()) {
    EXPECT_EQ(tileLog.finishedTargets.size(), static_cast<size_t>(kRounds));
  }
  R_FreeTile(frame.get(), tiles[0]);
  R_FreeTile(frame.get(), tiles[1]);
}

}  // namespace
