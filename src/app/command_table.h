// The main window's commands in one table: for every command, the menu it sits in, its
// caption, its keyboard shortcut, its place on the toolbar and the text of its button. The
// window builds its menu bar, its accelerators, its toolbar and the edit box's context menu
// (the 编辑 menu) from this table alone, and binds a handler to every id; a command whose
// handler is missing is a test failure (see MainWindow::commandsWithoutHandler).
//
// Captions are UTF-8 and live only here. The table holds no Qt types, so it can be read
// anywhere; it is constant and may be read from any thread.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "editor/command_id.h"

namespace mofa {

struct CommandEntry {
  CommandId id{};
  // The title of the menu that holds the item ("文件(&F)"); empty for a command that is only
  // a toolbar button.
  std::string_view menu{};
  // The submenu of that menu that holds the item ("简繁转换"); empty for an item of the menu
  // itself. Items of one submenu stand together in the table.
  std::string_view submenu{};
  // The menu item's text; for a toolbar-only command, the button's.
  std::string_view caption{};
  // The accelerator in QKeySequence's portable form ("Ctrl+S", "F10"); empty for none.
  std::string_view shortcut{};
  // The button's index on the toolbar, counted from 0 with separators; -1 when the command
  // has no button.
  int toolbarSlot = -1;
  // The button's image by its freedesktop icon name, looked up in the desktop's icon theme;
  // where the theme lacks it the button shows a drawn tile with its first character.
  std::string_view iconName{};
  // The button's text (shown as its tooltip) when it differs from the caption; empty otherwise.
  std::string_view buttonText{};
  // The menu item carries a check mark and the button a pressed state, which the commands set.
  bool checkable = false;
  // A separator line stands before the item in its menu.
  bool separatorBefore = false;
};

// The toolbar's length: its buttons and the separators between them.
inline constexpr int kToolbarSlotCount = 19;

// Every command: the menu items in menu order, menu by menu, then the toolbar-only buttons.
const std::vector<CommandEntry>& commandTable();
// The entry of one command. Every CommandId has exactly one.
const CommandEntry& commandEntry(CommandId id);
// The titles of the menus, in menu-bar order.
const std::vector<std::string_view>& menuTitles();
// The command whose button stands at this toolbar slot; nullopt for a separator or a slot
// outside the toolbar.
std::optional<CommandId> commandAtToolbarSlot(int slot);
// The text of a command's toolbar button: buttonText, or the caption.
std::string_view buttonTextOf(const CommandEntry& command);

}  // namespace mofa
