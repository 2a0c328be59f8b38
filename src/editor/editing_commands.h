// The commands of the 编辑 menu (and its context menu) that change the document: deleting,
// selecting, find and replace, the font, and the clean-up commands for text pasted from the web.
//
// Each command works only through the edit box, the clipboard and the dialogs of the context,
// shows no message, and keeps no state. The transformations themselves are the plain
// functions of text_transforms.h; a command reads the document or the selection, applies one,
// and hands the result back to the box as one undoable step. Commands that route their result
// through the clipboard (replaceViaClipboard) leave it on the clipboard and the box's modified
// flag set; commands that set the document directly leave the modified flag cleared.
//
// Call them on the user-interface thread, like the box itself.
#pragma once

#include "editor/editor_context.h"
#include "text/text.h"

namespace mofa {

// Hands a result to the box as a paste: the result goes on the clipboard (replacing what was
// there), the whole document is selected and the clipboard pasted over it. Afterwards the
// document equals the result, the clipboard holds it, and one undo brings the old document
// back.
void replaceViaClipboard(EditorContext& ctx, Text result);

// 撤销 from the menu: Ctrl+Z pressed into the box. (The toolbar's button calls the box's undo.)
void undoByKeys(EditorContext& ctx);

// 删除 from the menu: with nothing selected Delete removes the character after the caret;
// otherwise Backspace removes the selection.
void deleteSelectionOrNext(EditorContext& ctx);

// 删除 on the toolbar: with nothing selected Shift+Right then Backspace removes the character
// after the caret; otherwise Backspace removes the selection.
void deleteFromToolbar(EditorContext& ctx);

// 全选: selects the whole document.
void selectAll(EditorContext& ctx);

// 查找替换: asks for "FIND REPLACEMENT" in the input box 查找替换 and replaces every
// occurrence in the selection, or in the whole document when nothing is selected. A cancelled
// or empty input, an input without a search text, or a search text that does not occur leaves
// the document as it is.
void findAndReplaceCommand(EditorContext& ctx);

// 字体加大: the box's text in 宋体 at 16 points, black. Repeating it changes nothing more.
void enlargeFont(EditorContext& ctx);

// 首行缩进: four spaces after every line break of the document, through the clipboard.
void indentFirstLinesCommand(EditorContext& ctx);

// 段后插入空行: every line break doubled, through the clipboard.
void insertBlankLinesCommand(EditorContext& ctx);

// 删除一行: empties the display line that holds the caret, leaving its line break so an empty
// line remains. On an empty display line it presses Delete instead, so the next line joins up.
void deleteCurrentLine(EditorContext& ctx);

// 删除所有行首空格: trimAllLines applied to the document, set directly.
void trimAllLinesCommand(EditorContext& ctx);

// 删除全部空行: deleteBlankLines applied to the document, set directly.
void deleteBlankLinesCommand(EditorContext& ctx);

// 删除同类字符: every occurrence of the selected text removed from the whole document, through
// the clipboard. With nothing selected the document is pasted back unchanged.
void deleteAllOccurrencesCommand(EditorContext& ctx);

// 删除选中段落中的换行符: the selected lines joined without spaces; nothing selected, nothing
// changes.
void joinSelectedLines(EditorContext& ctx);

}  // namespace mofa
