// How the main window lays out its controls when its size changes: the edit box fills the
// client area but for a 196-pixel column on the right, where the announcement panel stands;
// the status line sits at the bottom and the drop surface covers everything.
#pragma once

namespace mofa {

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct MainWindowGeometry {
  Rect dropSurface;   // 外形框1
  Rect statusLabel;   // 标签1
  Rect editBox;       // 超级编辑框1
  Rect announcement;  // 分组框1
  bool operator==(const MainWindowGeometry&) const = default;
};

// The room the status line's text needs; zero while the status line is hidden. A text of
// one short line fits the design size.
struct StatusSize {
  int width = 0, height = 0;
};

// The geometry at design size (client area of the 1077 x 522 window).
MainWindowGeometry designGeometry();

// The geometry after the client area became width x height. The edit box and the
// announcement panel follow only while the window is visible; the toolbar never moves.
// A status text of several lines (the count result) gets its own room at the bottom: the
// edit box ends above it, so the status never covers the last lines of the document.
MainWindowGeometry layoutMainWindow(const MainWindowGeometry& current, int width, int height, bool visible,
                                    StatusSize status = {});

}  // namespace mofa
