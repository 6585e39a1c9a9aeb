/*
 * Holds one process-wide table of looks keyed by container class name and picks the entry a view
 * takes. The entry found is returned whole: its unset fields are not filled in from the general
 * looks.
 */
#include "platform/ui/Appearance.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {

Appearance& Appearance::shared() {
  static Appearance appearance;
  return appearance;
}

// Asking for a container creates its entry, empty until filled; the reference stays good until
// reset().
Appearance::Looks& Appearance::whenContainedIn(const std::string& containerClass) { return looks_[containerClass]; }

const Appearance::Looks& Appearance::forView(const View& view) const {
  if (looks_.size() > 1) {
    for (const View* v = &view; v; v = v->superview().get()) {
      // The view's screen first, then the view itself (a bar holding the control).
      if (auto* controller = dynamic_cast<const ViewController*>(v->nextResponder())) {
        auto it = looks_.find(controller->className());
        if (it != looks_.end() && !it->first.empty()) return it->second;
      }
      // A view is no container for itself, so its own class is skipped.
      if (v == &view) continue;
      auto it = looks_.find(v->className());
      if (it != looks_.end() && !it->first.empty()) return it->second;
    }
  }
  static const Looks none;
  auto general = looks_.find(std::string());
  return general == looks_.end() ? none : general->second;
}

void Appearance::reset() { looks_.clear(); }

void DrawBarBackgroundImage(const BarLook& look, const View& view, GraphicsContext& context) {
  if (look.backgroundImage) context.drawImage(view.bounds(), *look.backgroundImage);
}

TitleLook AppearanceTitleAttributes(const ControlLook& look, uint32_t state) {
  auto it = look.titleTextAttributes.find(state);
  // The state must match exactly: with entries for 1 and 4, state 5 gets an empty look.
  return it == look.titleTextAttributes.end() ? TitleLook{} : it->second;
}

}  // namespace ui
