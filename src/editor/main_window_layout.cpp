/*
 * Computes the rectangles of the main window's controls. designGeometry gives the fixed starting
 * layout, and layoutMainWindow derives each new layout from the current one, so any rectangle or
 * field it does not set carries over unchanged.
 */
#include "editor/main_window_layout.h"

#include <algorithm>

namespace mofa {

MainWindowGeometry designGeometry() {
  MainWindowGeometry g;
  g.dropSurface = {0, 24, 480, 328};
  g.statusLabel = {6, 338, 272, 16};
  g.editBox = {4, 24, 394, 254};
  g.announcement = {870, 19, 185, 424};
  return g;
}

MainWindowGeometry layoutMainWindow(const MainWindowGeometry& current, int width, int height, bool visible,
                                    StatusSize status) {
  constexpr int kLineHeight = 16, kLineWidth = 272;
  MainWindowGeometry g = current;
  g.dropSurface.width = width;
  g.dropSurface.height = height;
  g.statusLabel.height = std::max(kLineHeight, status.height);
  // The width follows the text but stays at least 272. While there is room, it also stays inside
  // the window: a text 500 wide at left 6 in a 400-wide area gets 394. The max keeps clamp's upper
  // bound from falling below its lower one.
  g.statusLabel.width = std::clamp(status.width, kLineWidth, std::max(kLineWidth, width - g.statusLabel.left));
  g.statusLabel.top = height - 1 - g.statusLabel.height;
  const int extra = status.height > kLineHeight ? status.height - kLineHeight : 0;
  if (visible) {
    g.editBox.width = width - 200;
    g.editBox.height = height - 44 - extra;
    g.announcement.left = g.editBox.width + 8;
    g.announcement.height = height - 40;
  } else if (extra > 0) {
    // Even before the window shows, the edit box must not reach under a tall status line.
    g.editBox.height = std::max(0, std::min(g.editBox.height, g.statusLabel.top - 3 - g.editBox.top));
  }
  return g;
}

}  // namespace mofa
