/*
 * Wraps EGL contexts that render without a surface, and records each thread's current context in a
 * thread-local slot that has to agree with EGL's own binding. Everything rests on one display for
 * the process, settled by the first call of TheDisplay(): the window's if useWindowDisplay() came
 * earlier, else a surfaceless one. Contexts share objects by way of the handles listed in their
 * group, and fences order one context's work before another's.
 */
#include "platform/ui/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>

namespace ui {

namespace {

struct Display {
  // Set only together with a config, so callers test this field alone to learn whether EGL is
  // usable.
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  EGLContext windowContext = EGL_NO_CONTEXT;  // every context shares with it when set
};

// A desktop window's display, installed before the first use of TheDisplay().
std::mutex g_displayMutex;
Display g_windowDisplay;
// Turns true when TheDisplay() makes its choice; from then on useWindowDisplay() refuses. Guarded,
// like g_windowDisplay, by g_displayMutex.
bool g_displayChosen = false;

// One display for the process, opened on first use and kept to the end: terminating it
// would unload the driver under contexts that other threads may still hold.
const Display& TheDisplay() {
  // The initialiser runs once even when several threads arrive together, and later calls read the
  // result without a lock. A failure is therefore final too: create() returns null from then on.
  static const Display display = [] {
    {
      // Marking the choice and reading the window's display under one lock means that
      // useWindowDisplay() is either seen here or returns false; it cannot succeed too late.
      std::lock_guard<std::mutex> lock(g_displayMutex);
      g_displayChosen = true;
      if (g_windowDisplay.display != EGL_NO_DISPLAY) return g_windowDisplay;
    }
    Display d;
    // The surfaceless platform needs no display server; plain eglGetDisplay would try X11.
    EGLDisplay dpy = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return d;
    // EGL treats the colour sizes as minimums, which is why an exact match is still needed below.
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT,
                                 EGL_SURFACE_TYPE,
                                 0,  // no surface of any kind is needed
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_NONE};
    EGLint count = 0;
    // The first call only counts the configs; the second fills the array.
    if (!eglChooseConfig(dpy, attributes, nullptr, 0, &count) || count <= 0) return d;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    if (!eglChooseConfig(dpy, attributes, configs.data(), count, &count)) return d;
    // Deeper formats (10-10-10-2) sort first, so ask each config for exactly 8 bits.
    for (EGLint i = 0; i < count; ++i) {
      EGLint r = 0, g = 0, b = 0, a = 0;
      eglGetConfigAttrib(dpy, configs[i], EGL_RED_SIZE, &r);
      eglGetConfigAttrib(dpy, configs[i], EGL_GREEN_SIZE, &g);
      eglGetConfigAttrib(dpy, configs[i], EGL_BLUE_SIZE, &b);
      eglGetConfigAttrib(dpy, configs[i], EGL_ALPHA_SIZE, &a);
      if (r == 8 && g == 8 && b == 8 && a == 8) {
        d.config = configs[i];
        break;
      }
    }
    if (d.config) d.display = dpy;
    return d;
  }();
  return display;
}

// The calling thread's current context. Going away with its thread, it unbinds the
// context and releases EGL's per-thread state, so nothing stays current on a dead thread.
struct ThreadSlot {
  std::shared_ptr<GLContext> current;
  // Lets a thread that never touched EGL end without cleanup, and without opening the display just
  // to exit.
  bool usedEGL = false;
  ~ThreadSlot() {
    if (!usedEGL) return;
    const Display& d = TheDisplay();
    // Unbinds before dropping the reference, so that if this was the last one, the context is
    // destroyed when it is no longer current.
    if (current) eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    current.reset();
    eglReleaseThread();
  }
};
thread_local ThreadSlot t_slot;

}  // namespace

std::shared_ptr<GLContext> GLContext::create(std::shared_ptr<GLShareGroup> sharegroup) {
  const Display& d = TheDisplay();
  if (d.display == EGL_NO_DISPLAY) return nullptr;
  if (!sharegroup) sharegroup = std::make_shared<GLShareGroup>();
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return nullptr;
  t_slot.usedEGL = true;

  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  // Locked from the choice of the sharing partner until the new handle is listed. Otherwise two
  // threads could both find the group empty and make contexts that share nothing, or a partner
  // could be destroyed before it is used.
  std::lock_guard<std::mutex> lock(sharegroup->mutex_);
  // Sharing passes from member to member, so one living member is enough to join them all. The
  // first of a group shares with the window's context, or with none when there is no window.
  EGLContext share = sharegroup->members_.empty() ? d.windowContext : sharegroup->members_.front();
  EGLContext context = eglCreateContext(d.display, d.config, share, attributes);
  if (context == EGL_NO_CONTEXT) return nullptr;
  sharegroup->members_.push_back(context);

  std::shared_ptr<GLContext> result(new GLContext);
  result->context_ = context;
  result->sharegroup_ = std::move(sharegroup);
  return result;
}

GLContext::~GLContext() {
  {
    std::lock_guard<std::mutex> lock(sharegroup_->mutex_);
    auto& members = sharegroup_->members_;
    // The handle leaves the list before it is destroyed, so create() cannot pick a dead one to
    // share with.
    members.erase(std::remove(members.begin(), members.end(), context_), members.end());
  }
  eglDestroyContext(TheDisplay().display, context_);
}

bool GLContext::setCurrentContext(const std::shared_ptr<GLContext>& context) {
  const Display& d = TheDisplay();
  // Without a display nothing can be current: unbinding succeeds trivially and binding fails.
  if (d.display == EGL_NO_DISPLAY) return !context;
  // Spares a call to EGL when nothing changes. This relies on bindings on this thread going
  // through here; one made directly with EGL would leave the slot out of date.
  if (context == t_slot.current) return true;
  t_slot.usedEGL = true;
  EGLContext handle = context ? context->context_ : EGL_NO_CONTEXT;
  if (!eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, handle)) return false;
  // Only after EGL agreed, so a refusal leaves slot and binding as they were. The assignment may
  // release the last reference to the previous context, which is no longer current by now.
  t_slot.current = context;
  return true;
}

std::shared_ptr<GLContext> GLContext::currentContext() { return t_slot.current; }

void GLContext::setHiddenExtensions(std::vector<std::string> names) {
  hiddenExtensions_ = std::move(names);
  extensionsBuilt_ = false;
}

// A filtered string belongs to the context: the pointer holds until the hidden names are changed
// and the string is built again, or the context goes away.
const char* GLContext::string(unsigned int name) {
  GLContext* context = t_slot.current.get();
  if (!context) return nullptr;
  const char* text = reinterpret_cast<const char*>(glGetString(name));
  if (name != GL_EXTENSIONS || !text || context->hiddenExtensions_.empty()) return text;
  if (!context->extensionsBuilt_) {
    std::istringstream words(text);
    std::string word, kept;
    const auto& hidden = context->hiddenExtensions_;
    while (words >> word) {
      // Names are compared whole, so hiding GL_OES_depth would leave GL_OES_depth24 in place.
      if (std::find(hidden.begin(), hidden.end(), word) != hidden.end()) continue;
      if (!kept.empty()) kept += ' ';
      kept += word;
    }
    context->extensions_ = std::move(kept);
    context->extensionsBuilt_ = true;
  }
  return context->extensions_.c_str();
}

void* GLContext::procAddress(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

bool GLContext::useWindowDisplay(void* eglDisplay, void* eglConfig, void* windowContext) {
  if (!eglDisplay || !eglConfig || !windowContext) return false;
  std::lock_guard<std::mutex> lock(g_displayMutex);
  if (g_displayChosen) return false;
  g_windowDisplay.display = static_cast<EGLDisplay>(eglDisplay);
  g_windowDisplay.config = static_cast<EGLConfig>(eglConfig);
  g_windowDisplay.windowContext = static_cast<EGLContext>(windowContext);
  return true;
}

std::unique_ptr<GLFence> GLFence::insert() {
  const Display& d = TheDisplay();
  if (!t_slot.current || d.display == EGL_NO_DISPLAY) return nullptr;
  EGLSync sync = eglCreateSync(d.display, EGL_SYNC_FENCE, nullptr);
  if (sync == EGL_NO_SYNC) return nullptr;
  // The fence only signals once the commands before it reach the driver.
  glFlush();
  return std::unique_ptr<GLFence>(new GLFence(sync));
}

GLFence::~GLFence() { eglDestroySync(TheDisplay().display, sync_); }

bool GLFence::waitInCurrentContext() {
  if (!t_slot.current) return false;
  return eglWaitSync(TheDisplay().display, sync_, 0) == EGL_TRUE;
}

bool GLFence::clientWait(double timeoutSeconds) {
  EGLTime timeout = EGL_FOREVER;
  // Seconds become nanoseconds: 0.5 gives 500000000. A negative timeout, or one of 1e9 seconds and
  // more, waits without limit, and that bound also keeps the product within the range of llround.
  if (timeoutSeconds >= 0 && timeoutSeconds < 1e9) timeout = static_cast<EGLTime>(std::llround(timeoutSeconds * 1e9));
  EGLint status = eglClientWaitSync(TheDisplay().display, sync_, EGL_SYNC_FLUSH_COMMANDS_BIT, timeout);
  // A timeout and an EGL error both give false.
  return status == EGL_CONDITION_SATISFIED;
}

}  // namespace ui
