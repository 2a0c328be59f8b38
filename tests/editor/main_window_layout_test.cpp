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

// The count result's four lines take room of their own: the edit box ends above them and
// grows back once the status line is hidden.
TEST(MainWindowLayout, TallStatusTakesRoomFromTheEditBox) {
  struct Case {
    const char* name;
    bool visible;
    StatusSize status;
    Rect statusLabel;
    int editBoxHeight;
  };
  const Case cases[] = {
      {"hidden status", true, {}, {6, 383, 272, 16}, 356},
      {"one short line", true, {120, 16}, {6, 383, 272, 16}, 356},
      {"four lines", true, {180, 68}, {6, 331, 272, 68}, 304},
      {"wider than the design", true, {400, 16}, {6, 383, 400, 16}, 356},
      {"wider than the window", true, {900, 16}, {6, 383, 594, 16}, 356},
      {"hidden window keeps a short edit box", false, {180, 68}, {6, 331, 272, 68}, 254},
  };
  for (const auto& c : cases) {
    MainWindowGeometry g = layoutMainWindow(designGeometry(), 600, 400, c.visible, c.status);
    EXPECT_EQ(g.statusLabel, c.statusLabel) << c.name;
    EXPECT_EQ(g.editBox.height, c.editBoxHeight) << c.name;
    EXPECT_LE(g.editBox.top + g.editBox.height, g.statusLabel.top) << c.name;
  }
  // A window too short for the design's edit box under a tall status line: the box gives way.
  MainWindowGeometry g = layoutMainWindow(designGeometry(), 600, 200, false, {180, 68});
  EXPECT_EQ(g.statusLabel.top, 131);
  EXPECT_EQ(g.editBox.height, 104);
}

}  // namespace
}  // namespace mofa
