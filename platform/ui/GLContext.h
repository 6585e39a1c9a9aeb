// The platform's OpenGL ES 2 rendering context. Here it is Mesa's software rasteriser
// reached through EGL with no window system: a context has no default surface and
// renders only into framebuffer objects.
//
// A context is current on at most one thread at a time; setCurrentContext() binds it to
// the calling thread and keeps it alive while it is current there. Contexts of one share
// group share textures, buffers, shaders and programs; GL ES leaves framebuffer objects
// to the context that made them, so each context makes its own. What one context
// renders becomes safe for another to read after a GLFence: the producer inserts the
// fence after its commands, the consumer waits on it and then binds the objects it reads
// again (a shared object's new contents are only guaranteed to be seen after it is bound
// anew).
//
// Thread safety: create(), setCurrentContext(), currentContext(), string(),
// procAddress() and every GLFence operation may be called from any thread. The hidden
// extensions of a context are set before it is first made current.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ui {

class GLContext;

// The set of contexts that share their objects. A context created in a group shares
// with every other member, living or future.
class GLShareGroup {
 public:
  GLShareGroup() = default;
  GLShareGroup(const GLShareGroup&) = delete;
  GLShareGroup& operator=(const GLShareGroup&) = delete;

 private:
  friend class GLContext;
  std::mutex mutex_;
  std::vector<void*> members_;  // EGLContext handles of the living members
};

class GLContext {
 public:
  // A new OpenGL ES 2 context with an 8-8-8-8 colour configuration, in the given share
  // group or in a new group of its own. Null when there is no display or EGL refuses.
  static std::shared_ptr<GLContext> create(std::shared_ptr<GLShareGroup> sharegroup = nullptr);
  ~GLContext();
  GLContext(const GLContext&) = delete;
  GLContext& operator=(const GLContext&) = delete;

  // Makes the context current on the calling thread, or no context for null. False when
  // EGL refuses (for example while the context is current on another thread); the
  // thread's current context is then unchanged.
  static bool setCurrentContext(const std::shared_ptr<GLContext>& context);
  static std::shared_ptr<GLContext> currentContext();

  const std::shared_ptr<GLShareGroup>& sharegroup() const { return sharegroup_; }

  // Test hook: extension names that this context leaves out of its GL_EXTENSIONS string,
  // so that a test can play a device that lacks them.
  void setHiddenExtensions(std::vector<std::string> names);

  // glGetString of the calling thread's current context; for GL_EXTENSIONS without the
  // context's hidden names. Null without a current context.
  static const char* string(unsigned int name);
  // The address of a GL ES or EGL entry point. The loader may hand out a stub for a name
  // the driver lacks: ask for extension functions only when the extension is present.
  static void* procAddress(const char* name);

  // For a desktop window that composes what the contexts draw: every context from now on
  // is made on the window's EGL display with its config and shares objects with its
  // context (so all share groups become one with the window's). Refused (false) once a
  // context exists or the surfaceless display is open, and for a null display or context.
  static bool useWindowDisplay(void* eglDisplay, void* eglConfig, void* windowContext);

 private:
  GLContext() = default;

  void* context_ = nullptr;  // EGLContext
  std::shared_ptr<GLShareGroup> sharegroup_;
  std::vector<std::string> hiddenExtensions_;
  std::string extensions_;  // the filtered extension string, built on first request
  bool extensionsBuilt_ = false;
};

// A point in the command stream of the context that was current when it was inserted.
class GLFence {
 public:
  // Flushes the current context's commands and fences them. Null without a current
  // context or when EGL cannot make a fence.
  static std::unique_ptr<GLFence> insert();
  ~GLFence();
  GLFence(const GLFence&) = delete;
  GLFence& operator=(const GLFence&) = delete;

  // Makes the calling thread's current context wait, before its later commands run,
  // until the fenced commands have completed; the calling thread does not block.
  bool waitInCurrentContext();
  // Blocks the calling thread until the fenced commands have completed or the timeout
  // (seconds) has passed; true when they completed.
  bool clientWait(double timeoutSeconds);

 private:
  explicit GLFence(void* sync) : sync_(sync) {}
  void* sync_;  // EGLSync
};

}  // namespace ui
