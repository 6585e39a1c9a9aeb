// The look an application gives every view of a kind at once, as the platform's
// appearance proxies do: bars, bar buttons, search bars, tab bars, switches, segmented
// controls, table cells, the table index and text fields read it. A setting made on a
// view itself wins over the registry; an unset field leaves the view's own look.
//
// Looks may be set apart for views inside a container class, a screen's or a view's (the
// document browser keeps the platform's own look where the application clears it; a
// control in a toolbar may look apart); a view takes the looks of the nearest such
// container above it, or the general ones.
//
// Thread safety: main thread only. Set at launch, before screens are made.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Color.h"

namespace ui {

class Font;
class GraphicsContext;
class Image;
class View;

enum class KeyboardAppearance { Default = 0, Dark = 1, Light = 2 };

struct TitleLook {
  std::shared_ptr<const Font> font;
  std::shared_ptr<const Color> color;
};

// Bars: navigation bars, toolbars, tab bars and search bars.
struct BarLook {
  // Stretched over the bar; a one-pixel image fills it with its colour.
  std::shared_ptr<Image> backgroundImage;
  // The hairline under the bar; an empty image shows none.
  std::shared_ptr<Image> shadowImage;
  bool opaqueBackground = false;
  std::shared_ptr<const Color> barTintColor;
  std::shared_ptr<const Color> tintColor;
  std::shared_ptr<const Color> titleColor;
  // Tab bars: the items not selected.
  std::shared_ptr<const Color> unselectedItemTintColor;
  std::optional<bool> translucent;
};

// Controls: bar button items, tab bar items, switches and segmented controls.
struct ControlLook {
  std::shared_ptr<const Color> tintColor;
  std::shared_ptr<const Color> onTintColor;
  // No background image (and for bar buttons no back-button background image) asked for.
  bool clearsBackgroundImage = false;
  // By control state (ControlState bits); an entry with neither font nor colour clears the
  // state's attributes.
  std::map<uint32_t, TitleLook> titleTextAttributes;
};

struct CellLook {
  std::shared_ptr<const Color> backgroundColor;
  std::shared_ptr<const Color> tintColor;
};

struct TableLook {
  std::shared_ptr<const Color> sectionIndexColor;
  std::shared_ptr<const Color> sectionIndexBackgroundColor;
};

struct TextInputLook {
  std::optional<KeyboardAppearance> keyboardAppearance;
};

class Appearance {
 public:
  // The general looks are under the empty container name.
  struct Looks {
    BarLook navigationBar, toolbar, tabBar, searchBar;
    ControlLook barButtonItem, tabBarItem, switchControl, segmentedControl;
    CellLook tableViewCell;
    TableLook tableView;
    TextInputLook textField, searchBarField;
  };

  static Appearance& shared();
  // The looks of views inside screens or views of the class (by className()); "" is the
  // general one.
  Looks& whenContainedIn(const std::string& containerClass = {});
  // The looks that apply to a view: those of the nearest screen or view above it whose
  // class has looks of its own, else the general ones.
  const Looks& forView(const View& view) const;
  // Forgets every look (tests).
  void reset();

 private:
  std::map<std::string, Looks> looks_;
};

// Stretches the bar look's background image over the view's bounds; nothing without one.
void DrawBarBackgroundImage(const BarLook& look, const View& view, GraphicsContext& context);

// The title attributes of the state, from the control's looks; null members when none.
TitleLook AppearanceTitleAttributes(const ControlLook& look, uint32_t state);

}  // namespace ui
