// Blocks that call a member function of an object only while the object lives: what
// actions, completions and delayed work hold instead of the object itself, so that no
// block keeps its owner alive.
//
//   button->addTarget(this, ControlEventTouchUpInside, ui::action(this, &Screen::close));
//
// Thread safety: the block runs on whatever thread calls it; the object must allow that.
#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace ui {

// self must already be owned by a shared_ptr (after T::create). The block does nothing
// once the object is gone.
template <class T, class R, class... Args>
std::function<void(Args...)> action(T* self, R (T::*method)(Args...)) {
  auto weak = self->weak_from_this();
  return [weak, self, method](Args... args) {
    if (auto alive = weak.lock()) (self->*method)(std::forward<Args>(args)...);
  };
}

}  // namespace ui
