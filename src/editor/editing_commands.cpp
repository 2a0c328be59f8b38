#include "editor/editing_commands.h"

#include "editor/text_transforms.h"
#include "text/encoding.h"

namespace mofa {

namespace {

// A result equal to the document leaves it, its undo history and the caret as they are.
void setIfChanged(EditBox& box, const Text& document, Text result) {
  if (result != document) box.setContent(std::move(result));
}

}  // namespace

void replaceViaClipboard(EditorContext& ctx, Text result) {
  ctx.clipboard.setText(result);
  if (result.empty()) {
    // A clipboard holding the empty text may count as holding none, and pasting it would then
    // leave the old document in place.
    ctx.box.setSelectionLength(-1);
    ctx.box.clearSelection();
    return;
  }
  // Pasting over the whole selected document replaces it in one step, so a single undo brings
  // the old document back (emptying it first would take two).
  ctx.box.pasteOverAll(std::move(result));
}

void undoByKeys(EditorContext& ctx) { ctx.box.simulateKeys({Key::Ctrl, Key::Z}); }

void deleteSelectionOrNext(EditorContext& ctx) {
  if (ctx.box.selectionLength() <= 0) {
    ctx.box.simulateKeys({Key::Delete});
  } else {
    ctx.box.simulateKeys({Key::Backspace});
  }
}

void deleteFromToolbar(EditorContext& ctx) {
  if (ctx.box.selectionLength() <= 0) {
    ctx.box.simulateKeys({Key::Shift, Key::Right, Key::Backspace});
  } else {
    ctx.box.simulateKeys({Key::Backspace});
  }
}

void selectAll(EditorContext& ctx) { ctx.box.setSelectionLength(-1); }

void findAndReplaceCommand(EditorContext& ctx) {
  static const Text title = utf8ToGbk("查找替换");
  static const Text prompt = utf8ToGbk(
      "请输入要查找的内容和替换的内容，并用半角空格隔开。\r\n    如：电脑 计算机\r\n    "
      "(如果有选中的文字，则只在选中部分中查找替换。)");
  FindReplaceInput input = splitFindReplaceInput(ctx.dialogs.input(title, prompt, Text()).value_or(Text()));
  if (input.searched.empty()) return;
  Text selected = ctx.box.selectedText();
  if (selected.empty()) {
    const SharedText document = ctx.box.sharedContent();
    // Nothing found: the document, its undo history and the caret stay as they are.
    setIfChanged(ctx.box, *document, findAndReplace(*document, input));
  } else {
    Text result = findAndReplace(selected, input);
    if (result != selected) ctx.box.setSelectedText(result);
  }
}

void enlargeFont(EditorContext& ctx) { ctx.box.setFont(FontSpec{"宋体", 16, 0x000000}); }

void indentFirstLinesCommand(EditorContext& ctx) {
  replaceViaClipboard(ctx, indentFirstLines(*ctx.box.sharedContent()));
}

void insertBlankLinesCommand(EditorContext& ctx) {
  replaceViaClipboard(ctx, insertBlankLines(*ctx.box.sharedContent()));
}

void deleteCurrentLine(EditorContext& ctx) {
  const EditBox::DisplayLine current = ctx.box.caretDisplayLine();
  const Text& text = current.text;
  const int start = current.start;
  if (start < 0) return;
  // Collapse any selection at the line's start first, so that Delete takes the line break
  // after the caret rather than a selection that reaches into this line.
  ctx.box.setSelectionStart(start);
  if (text.empty()) {
    ctx.box.simulateKeys({Key::Delete});
    return;
  }
  // The box counts its own characters (one per Chinese or ASCII character, two for one beyond
  // the Basic Multilingual Plane), so the line's length is taken in those, not in bytes.
  ctx.box.setSelectionLength(static_cast<int>(gbkToU16(text).size()));
  ctx.box.clearSelection();
}

void trimAllLinesCommand(EditorContext& ctx) {
  const SharedText document = ctx.box.sharedContent();
  setIfChanged(ctx.box, *document, trimAllLines(*document));
}

void deleteBlankLinesCommand(EditorContext& ctx) {
  const SharedText document = ctx.box.sharedContent();
  setIfChanged(ctx.box, *document, deleteBlankLines(*document));
}

void deleteAllOccurrencesCommand(EditorContext& ctx) {
  Text searched = ctx.box.selectedText();
  replaceViaClipboard(ctx, deleteAllOccurrences(*ctx.box.sharedContent(), searched));
}

void joinSelectedLines(EditorContext& ctx) {
  Text selected = ctx.box.selectedText();
  if (selected.empty()) return;
  Text joined = joinLines(selected);
  if (joined != selected) ctx.box.setSelectedText(joined);
}

}  // namespace mofa
