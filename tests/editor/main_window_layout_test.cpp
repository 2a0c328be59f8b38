#include "editor/main_window_layout.h"

#include <gtest/gtest.h>

namespace mofa {
namespace {

TEST(MainWindowLayout, VisibleWindowFollowsClientArea) {
  MainWindowGeometry g = layoutMainWindow(designGeometry(), 600, 400, true);
  EXPECT_EQ(g.editBox, (Rect{4, 24, 400, 356}));
  EXPECT_EQ(g.announcement, (Rect{408, 19, 185, 360}));
  EXPECT_EQ(g.statusLabel, (Rect{6, 383, 272, 16}));
  EXPECT_EQ(g.dropSurface, (Rect{0, 24, 600, 400}));
}

TEST(MainWindowLayout, HiddenWindowMovesOnlyStatusAndDropSurface) {
  MainWindowGeometry before = designGeometry();
  MainWindowGeometry g = layoutMainWindow(before, 600, 400, false);
  EXPECT_EQ(g.editBox, before.editBox);
  EXPECT_EQ(g.announcement, before.announcement);
  EXPECT_EQ(g.statusLabel.top, 383);
  EXPECT_EQ(g.dropSurface.width, 600);
  EXPECT_EQ(g.dropSurface.height, 400);
}

}  // namespace
}  // namespace mofa
