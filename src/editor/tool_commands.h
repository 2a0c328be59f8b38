// The commands of the 工具 menu and their toolbar buttons: copying the whole document,
// inserting a separator line, the date or the time, the clipboard monitor, full-width and
// half-width conversion, the two view toggles and the character and line count.
//
// Several of them insert text by way of the clipboard (put the text on it, paste it at the
// caret), so they replace whatever the user had there; the clipboard monitor pastes everything
// the user copies elsewhere into the document while it is on. The monitor's on/off state is
// the check mark of 打开监视剪贴板: the window starts with it off and its timer stopped.
//
// Call them on the user-interface thread, like the box itself. No command reports an error.
#pragma once

#include "editor/editor_context.h"
#include "text/text.h"

namespace mofa {

// The timer period of the clipboard monitor while it is on.
inline constexpr int kClipboardMonitorPeriodMs = 2000;

// The separator line: CR LF and 30 heavy box-drawing strokes ━.
Text separatorLine();
// The date as 2019年1月25日 and the time as 9时5分30秒 (24-hour clock, no leading zeros;
// midnight is 0时0分0秒).
Text dateText(const LocalDateTime& t);
Text timeText(const LocalDateTime& t);

// 全选并复制到剪贴板: selects the whole document and puts it on the clipboard.
void selectAllAndCopy(EditorContext& ctx);

// 插入分割线: the separator line pasted at the caret (over any selection), then the caret one
// character further. The separator stays on the clipboard.
void insertSeparatorLine(EditorContext& ctx);

// 插入当前日期 / 插入当前时间: the clock's local date or time pasted at the caret.
void insertDate(EditorContext& ctx);
void insertTime(EditorContext& ctx);

// 打开监视剪贴板: empties the clipboard (what was on it is not collected), checks the item and
// presses its toolbar button, starts the timer at 2000 ms and says so in a message.
void startClipboardMonitor(EditorContext& ctx);
// 关闭监视剪贴板: empties the clipboard, stops the timer, checks the item and presses its button,
// and says so in a message.
void stopClipboardMonitor(EditorContext& ctx);
// One tick of the monitor's timer: a text on the clipboard is pasted at the caret, followed by
// CR LF CR, and the clipboard emptied, so each clip is collected once. Does nothing while the
// monitor is off or the clipboard holds no text.
void clipboardMonitorStep(EditorContext& ctx);

// 全角转半角 / 半角转全角: the selection converted in place, or the whole document when nothing
// is selected.
void toHalfWidthCommand(EditorContext& ctx);
void toFullWidthCommand(EditorContext& ctx);

// 是否自动折行: inverts the box's word wrap and, separately, the item's check mark.
void toggleWordWrap(EditorContext& ctx);
// 是否总在最前: keeps the window above all others (item checked, button pressed) or returns
// it to the normal z-order (unchecked, not pressed).
void toggleAlwaysOnTop(EditorContext& ctx);

// 字数行数统计: the count of the selection (the box's characters, and its lines) or, with
// nothing selected, of the whole document (its bytes, and its lines) in the status line.
void countCharactersAndLines(EditorContext& ctx);

}  // namespace mofa
