#include "editor/main_window_layout.h"

namespace mofa {

MainWindowGeometry designGeometry() {
  MainWindowGeometry g;
  g.dropSurface = {0, 24, 480, 328};
  g.statusLabel = {6, 338, 272, 16};
  g.editBox = {4, 24, 394, 254};
  g.announcement = {870, 19, 185, 424};
  return g;
}

MainWindowGeometry layoutMainWindow(const MainWindowGeometry& current, int width, int height, bool visible) {
  MainWindowGeometry g = current;
  g.dropSurface.width = width;
  g.dropSurface.height = height;
  g.statusLabel.top = height - 17;
  if (visible) {
    g.editBox.width = width - 200;
    g.editBox.height = height - 44;
    g.announcement.left = g.editBox.width + 8;
    g.announcement.height = g.editBox.height + 4;
  }
  return g;
}

}  // namespace mofa
