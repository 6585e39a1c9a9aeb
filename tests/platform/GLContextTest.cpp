// The GL ES context stand-in on Mesa's surfaceless EGL: creation, the current context of
// each thread, share groups, the extension mask and fenced hand-over of textures
// between two threads.
#include "platform/ui/GLContext.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <thread>

namespace {

using ui::GLContext;
using ui::GLFence;

// A colour texture of the current context and a framebuffer around it.
struct Target {
  GLuint texture = 0, framebuffer = 0;
  // Without a texture name it makes a 16 by 16 one, otherwise it wraps the given one. Either way
  // the new framebuffer stays bound, and a context must be current.
  explicit Target(GLuint existingTexture = 0) : texture(existingTexture) {
    if (!texture) {
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      // The default minifying filter expects mipmaps, and this texture has only level 0.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    } else {
      // A shared texture is seen with its new contents only after binding it again.
      glBindTexture(GL_TEXTURE_2D, texture);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  }
  void clear(int r, int g, int b) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClearColor(r / 255.f, g / 255.f, b / 255.f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // Reads one pixel inside the 16 by 16 area; clear() fills all of it, so one stands for the rest.
  std::array<uint8_t, 4> pixel() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    std::array<uint8_t, 4> rgba{};
    glReadPixels(7, 7, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
  // Must run in the context that made the framebuffer, since framebuffers are not shared between
  // contexts. The texture may be kept for others in the share group.
  void release(bool deleteTexture) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    if (deleteTexture) glDeleteTextures(1, &texture);
  }
};

TEST(GLContext, IsAnES2ContextCurrentOnTheCallingThread) {
  auto context = GLContext::create();
  ASSERT_TRUE(context);
  EXPECT_TRUE(context->sharegroup());
  // Creating a context does not make it current.
  EXPECT_EQ(GLContext::currentContext(), nullptr);
  EXPECT_EQ(GLContext::string(GL_VERSION), nullptr);

  ASSERT_TRUE(GLContext::setCurrentContext(context));
  EXPECT_EQ(GLContext::currentContext(), context);
  ASSERT_TRUE(GLContext::string(GL_VERSION));
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(std::string(GLContext::string(GL_VERSION)).rfind("OpenGL ES 2.0", 0), 0u)
      << "the test environment gives a real ES 2.0 context";
  EXPECT_TRUE(GLContext::procAddress("glGenVertexArraysOES"));

  // No surface: drawing goes into a framebuffer object, in 8-bit channels.
  Target target;
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  target.clear(10, 128, 250);
  // The channel values survive the trip through floats: 128 / 255 is stored as 128 again. Alpha
  // 255 comes from the clear's fixed 1.
  EXPECT_EQ(target.pixel(), (std::array<uint8_t, 4>{10, 128, 250, 255}));
  target.release(true);

  ASSERT_TRUE(GLContext::setCurrentContext(nullptr));
  EXPECT_EQ(GLContext::currentContext(), nullptr);
  EXPECT_EQ(GLContext::string(GL_VERSION), nullptr);
  EXPECT_FALSE(GLFence::insert()) << "no fence without a current context";
}

TEST(GLContext, TakesAWindowsDisplayOnlyBeforeAnyContextExists) {
  auto context = GLContext::create();
  ASSERT_TRUE(context);
  int here = 0;
  // The variable here merely supplies non-null pointers; the call has to refuse because a context
  // already exists.
  EXPECT_FALSE(GLContext::useWindowDisplay(&here, &here, &here));
  EXPECT_FALSE(GLContext::useWindowDisplay(nullptr, &here, &here));
  EXPECT_TRUE(GLContext::create());  // still on the display it had
}

TEST(GLContext, HidesTheNamedExtensionsOnly) {
  auto context = GLContext::create();
  ASSERT_TRUE(context);
  context->setHiddenExtensions({"GL_OES_standard_derivatives", "GL_OES_vertex_array_object"});
  ASSERT_TRUE(GLContext::setCurrentContext(context));
  const std::string all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  const std::string shown = GLContext::string(GL_EXTENSIONS);
  // Shows that the driver really offers the extension, so that its absence from the masked string
  // is the mask's doing. The raw glGetString is not filtered.
  ASSERT_NE(all.find("GL_OES_standard_derivatives"), std::string::npos);
  EXPECT_EQ(shown.find("GL_OES_standard_derivatives"), std::string::npos);
  EXPECT_EQ(shown.find("GL_OES_vertex_array_object"), std::string::npos);
  EXPECT_NE(shown.find("GL_EXT_discard_framebuffer"), std::string::npos);
  // Strings other than the extension list pass through unchanged.
  EXPECT_EQ(std::string(GLContext::string(GL_VENDOR)), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
  GLContext::setCurrentContext(nullptr);
}

TEST(GLContext, IsCurrentOnOneThreadAtATime) {
  auto context = GLContext::create();
  ASSERT_TRUE(context);
  ASSERT_TRUE(GLContext::setCurrentContext(context));
  std::thread([&] {
    EXPECT_EQ(GLContext::currentContext(), nullptr);
    EXPECT_FALSE(GLContext::setCurrentContext(context)) << "still current on the test's thread";
    EXPECT_EQ(GLContext::currentContext(), nullptr);
  }).join();
  // Released here so that the next thread is able to take the context.
  ASSERT_TRUE(GLContext::setCurrentContext(nullptr));

  // A thread that ends with the context current lets go of it.
  std::thread([&] { EXPECT_TRUE(GLContext::setCurrentContext(context)); }).join();
  // Would be refused, as in the first thread above, if the ended thread still held the context.
  EXPECT_TRUE(GLContext::setCurrentContext(context));
  EXPECT_TRUE(GLContext::setCurrentContext(nullptr));
}

TEST(GLContext, ShareGroupSharesTextures) {
  auto first = GLContext::create();
  ASSERT_TRUE(first);
  auto second = GLContext::create(first->sharegroup());
  // Made without a share group argument, so it gets a group of its own and serves as the
  // counterexample.
  auto stranger = GLContext::create();
  ASSERT_TRUE(second && stranger);
  EXPECT_EQ(second->sharegroup(), first->sharegroup());
  EXPECT_NE(stranger->sharegroup(), first->sharegroup());

  ASSERT_TRUE(GLContext::setCurrentContext(first));
  Target target;
  target.clear(1, 2, 3);
  glFinish();
  ASSERT_TRUE(GLContext::setCurrentContext(second));
  EXPECT_TRUE(glIsTexture(target.texture));
  ASSERT_TRUE(GLContext::setCurrentContext(stranger));
  // Texture names belong to a share group, and no texture has been made in this one.
  EXPECT_FALSE(glIsTexture(target.texture));

  // The group outlives the context it was made with.
  ASSERT_TRUE(GLContext::setCurrentContext(first));
  // The framebuffer goes while first is current, but the texture stays for the check through
  // third.
  target.release(false);
  ASSERT_TRUE(GLContext::setCurrentContext(nullptr));
  const GLuint texture = target.texture;
  // From here only second keeps the group alive, and third joins through it.
  first.reset();
  auto third = GLContext::create(second->sharegroup());
  ASSERT_TRUE(third);
  ASSERT_TRUE(GLContext::setCurrentContext(third));
  EXPECT_TRUE(glIsTexture(texture));
  glDeleteTextures(1, &texture);
  GLContext::setCurrentContext(nullptr);
}

TEST(GLFence, HandsATextureFromOneThreadToAnother) {
  auto consumer = GLContext::create();
  ASSERT_TRUE(consumer);
  auto producer = GLContext::create(consumer->sharegroup());
  ASSERT_TRUE(producer);
  ASSERT_TRUE(GLContext::setCurrentContext(consumer));
  Target shared;
  // Marks the point after the texture's creation, which the producer waits for before it draws
  // into it.
  std::shared_ptr<GLFence> created = GLFence::insert();
  ASSERT_TRUE(created);

  std::promise<std::shared_ptr<GLFence>> ready[20];
  // Holds the index of the last frame read. It starts at -1 so that the producer also waits after
  // frame 0.
  std::atomic<int> consumed{-1};
  std::thread producerThread([&] {
    if (!GLContext::setCurrentContext(producer)) {
      // Every promise is fulfilled with null, otherwise the consumer would block for ever in
      // get().
      for (auto& promise : ready) promise.set_value(nullptr);
      return;
    }
    created->waitInCurrentContext();
    // Wraps the consumer's texture in a framebuffer of the producer's own context.
    Target own(shared.texture);
    for (int i = 0; i < 20; ++i) {
      // Each frame has its own colour, from (0, 255, 7) to (190, 65, 7), so reading a stale frame
      // is noticed.
      own.clear(i * 10, 255 - i * 10, 7);
      // The fence follows the clear in the command stream, so waiting on it covers that drawing.
      ready[i].set_value(GLFence::insert());
      // The next write waits until the consumer has read this one.
      while (consumed.load() < i) std::this_thread::yield();
    }
    own.release(false);
    GLContext::setCurrentContext(nullptr);
  });
  for (int i = 0; i < 20; ++i) {
    std::shared_ptr<GLFence> fence = ready[i].get_future().get();
    EXPECT_TRUE(fence && fence->waitInCurrentContext());
    // Binding the texture again makes the other context's new contents visible here; the
    // framebuffer already has it attached.
    glBindTexture(GL_TEXTURE_2D, shared.texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(shared.pixel(), (std::array<uint8_t, 4>{uint8_t(i * 10), uint8_t(255 - i * 10), 7, 255})) << i;
    if (fence) {
      EXPECT_TRUE(fence->clientWait(1.0));
    }
    // Lets the producer overwrite the texture, so it must come after the pixel has been read. It
    // is set even when a check failed, or the producer would spin on.
    consumed = i;
  }
  // The producer has to be finished with the texture before release(true) deletes it.
  producerThread.join();
  shared.release(true);
  GLContext::setCurrentContext(nullptr);
}

}  // namespace
