// The file commands: New, Open, Save, Save with hard line breaks, the shared load routine for
// dropped files and the command-line file, the proposed file name and the remembered save
// directory, and the close question.
//
// Files are read in whatever encoding they come in (GBK/GB18030, UTF-8 with or without BOM,
// UTF-16 with BOM) and saved back in that encoding and line-break style; a new document is
// saved as GBK with CR LF. A save is atomic: when it fails, the user is told which file and
// why, and the title, the snapshot and the saved flag stay as they were.
//
// All functions run on the user-interface thread.
#pragma once

#include <string>

#include "editor/editor_context.h"

namespace mofa {

// "墨筏自媒体文章编辑器  -" (two spaces before the dash), GBK.
Text titlePrefix();
// The title before any file is loaded or saved, with the vendor's address.
Text designTitle(const std::string& vendorAddress);

// The file that remembers the last save directory (raw GBK bytes, no line break).
std::string rememberedDirectoryFile();

// Loads the file at path (a missing or unreadable file gives an empty document) and makes it
// the document's file. Asks nothing.
void loadDocumentFile(EditorContext& ctx, const std::string& path);

// Asks the open dialog for a file and loads it. When the document has unsaved changes the
// close question comes first; a cancelled save there keeps the document.
void openDocument(EditorContext& ctx);

// Offers to save a non-empty document, then empties it; the next save is a new GBK file.
void newDocument(EditorContext& ctx);

// Asks the save dialog for a place (proposing a name from the first line or the selection)
// and writes the document there. True when the document was written.
bool saveDocument(EditorContext& ctx);

// Turns the display lines into hard lines, then saves.
bool saveWrapped(EditorContext& ctx);

// Replaces the document by its display lines, each followed by one CR LF, with trailing
// half- and full-width spaces removed; shows the hint in the status line.
void hardBreakLines(EditorContext& ctx);

// The file name the save dialog proposes: the first line without spaces, or the selected
// text when there is a selection, plus ".txt" (UTF-8, no directory).
std::string proposedFileName(EditorContext& ctx);

// Recomputes state.documentSaved the way the close request does and returns whether the
// document has changes that were not saved.
bool hasUnsavedChanges(EditorContext& ctx);

// The close question: true when the window may close (nothing unsaved, the user said No, or
// the save on Yes completed); false keeps the window and the document (the question was
// dismissed with Esc or its close button, or the save failed or was cancelled).
bool confirmClose(EditorContext& ctx);

}  // namespace mofa
