/*
 * Carries out the 工具 commands on an EditorContext. Insertions put their text on the clipboard and
 * then let the box paste it. The conversions rewrite either the selection or the whole document.
 * The monitor commands keep both check marks, both toolbar buttons and the timer in step, and
 * clipboardMonitorStep reads the 打开监视剪贴板 check mark as the monitor's on/off state.
 */
#include "editor/tool_commands.h"

#include <string>

#include "editor/text_transforms.h"
#include "text/encoding.h"

namespace mofa {

namespace {

// Puts a text on the clipboard and pastes it at the caret, as the user would.
void pasteText(EditorContext& ctx, const Text& text) {
  // The clipboard must hold the text before paste runs, or the box would paste whatever was there
  // before.
  ctx.clipboard.setText(text);
  ctx.box.paste();
}

// Applies a conversion to the selection, or to the whole document when nothing is selected.
void convertSelectionOrDocument(EditorContext& ctx, Text (*convert)(std::string_view)) {
  if (ctx.box.selectionLength() != 0) {
    Text selected = ctx.box.selectedText();
    Text result = convert(selected);
    // The box is written back only when the conversion changed something, so a selection that is
    // already converted is not rewritten.
    if (result != selected) ctx.box.setSelectedText(result);
  } else {
    // The document is read once and both converted and compared from that one copy.
    const SharedText document = ctx.box.sharedContent();
    Text result = convert(*document);
    if (result != *document) ctx.box.setContent(std::move(result));
  }
}

void showMonitorState(EditorContext& ctx, bool on) {
  // The two items and buttons always show opposite states; the Start check is the one
  // clipboardMonitorStep tests.
  ctx.window.setMenuChecked(CommandId::StartClipboardMonitor, on);
  ctx.window.setMenuChecked(CommandId::StopClipboardMonitor, !on);
  ctx.window.setToolbarPressed(CommandId::StartClipboardMonitor, on);
  ctx.window.setToolbarPressed(CommandId::StopClipboardMonitor, !on);
}

}  // namespace

Text separatorLine() {
  static const Text line = [] {
    // The leading CR LF puts the strokes on a line of their own when pasted mid-line.
    Text s = "\r\n";
    const Text stroke = utf8ToGbk("━");
    for (int i = 0; i < 30; ++i) s += stroke;
    return s;
  }();
  return line;
}

Text dateText(const LocalDateTime& t) {
  static const Text year = utf8ToGbk("年"), month = utf8ToGbk("月"), day = utf8ToGbk("日");
  // Numbers are written without padding: year 2019, month 1, day 25 gives 2019年1月25日.
  return std::to_string(t.year) + year + std::to_string(t.month) + month + std::to_string(t.day) + day;
}

Text timeText(const LocalDateTime& t) {
  static const Text hour = utf8ToGbk("时"), minute = utf8ToGbk("分"), second = utf8ToGbk("秒");
  return std::to_string(t.hour) + hour + std::to_string(t.minute) + minute + std::to_string(t.second) + second;
}

void selectAllAndCopy(EditorContext& ctx) {
  ctx.box.setSelectionLength(-1);
  // The clipboard gets the whole document directly rather than going through copy().
  ctx.clipboard.setText(*ctx.box.sharedContent());
}

void insertSeparatorLine(EditorContext& ctx) {
  pasteText(ctx, separatorLine());
  // The paste leaves the caret after the separator, and one Right key press moves it a character
  // further.
  ctx.box.simulateKeys({Key::Right});
}

void insertDate(EditorContext& ctx) { pasteText(ctx, dateText(ctx.clock.now())); }

void insertTime(EditorContext& ctx) { pasteText(ctx, timeText(ctx.clock.now())); }

void startClipboardMonitor(EditorContext& ctx) {
  static const Text message = utf8ToGbk(
      "自动监视剪贴板功能已打开！\r\n\r\n剪贴板中的内容将被自动依次粘贴到记事本中。\r\n"
      "如需恢复正常使用，请及时关闭自动监视状态。");
  // Whatever the user copied before switching the monitor on is not collected.
  ctx.clipboard.clear();
  showMonitorState(ctx, true);
  // The timer is started only after the check mark is set, so its first tick already sees the
  // monitor as on.
  ctx.window.setTimerPeriod(kClipboardMonitorPeriodMs);
  ctx.dialogs.message(message, Text(), MessageIcon::Exclamation, MessageButtons::Ok);
}

void stopClipboardMonitor(EditorContext& ctx) {
  static const Text message = utf8ToGbk("自动监视剪贴板功能已关闭！");
  ctx.clipboard.clear();
  // Stopping the timer before unchecking the item leaves only an already queued tick, which the
  // check in clipboardMonitorStep turns away.
  ctx.window.setTimerPeriod(0);
  showMonitorState(ctx, false);
  ctx.dialogs.message(message, Text(), MessageIcon::Exclamation, MessageButtons::Ok);
}

void clipboardMonitorStep(EditorContext& ctx) {
  // A tick already queued when the monitor was switched off must not paste anything.
  if (!ctx.window.menuChecked(CommandId::StartClipboardMonitor)) return;
  // A clipboard holding an empty text is skipped too, so no bare CR LF CR is added.
  if (!ctx.clipboard.hasText() || ctx.clipboard.text().empty()) return;
  ctx.box.paste();
  // Pasting the separator replaces the clip on the clipboard with "\r\n\r"; without the clear
  // below, the next tick would collect that.
  pasteText(ctx, "\r\n\r");
  // Emptied, so the same clip is not collected again on the next tick.
  ctx.clipboard.clear();
}

void toHalfWidthCommand(EditorContext& ctx) { convertSelectionOrDocument(ctx, toHalfWidth); }

void toFullWidthCommand(EditorContext& ctx) { convertSelectionOrDocument(ctx, toFullWidth); }

void toggleWordWrap(EditorContext& ctx) {
  ctx.box.setWordWrap(!ctx.box.wordWrap());
  ctx.window.setMenuChecked(CommandId::ToggleWordWrap, !ctx.window.menuChecked(CommandId::ToggleWordWrap));
}

void toggleAlwaysOnTop(EditorContext& ctx) {
  // The check mark is the record of the on-top state; the window and the button are set from it.
  const bool onTop = !ctx.window.menuChecked(CommandId::ToggleAlwaysOnTop);
  ctx.window.setMenuChecked(CommandId::ToggleAlwaysOnTop, onTop);
  ctx.window.setAlwaysOnTop(onTop);
  ctx.window.setToolbarPressed(CommandId::ToggleAlwaysOnTop, onTop);
}

void countCharactersAndLines(EditorContext& ctx) {
  const int selected = ctx.box.selectionLength();
  if (selected != 0) {
    // A selection is counted in the box's characters and a whole document in GBK bytes, so 中文
    // counts 2 when selected and 4 as a whole document.
    ctx.window.setStatus(countStatusText(static_cast<std::size_t>(selected), countLines(ctx.box.selectedText())));
  } else {
    ctx.window.setStatus(documentCountText(*ctx.box.sharedContent()));
  }
}

}  // namespace mofa
