#include "editor/document_commands.h"

#include "platform/file_system.h"
#include "platform/paths.h"
#include "text/encoding.h"

namespace mofa {
namespace {

const Text& askSaveDocument() {
  static const Text t = utf8ToGbk("是否保存文档？");
  return t;
}

void setFileTitle(EditorContext& ctx, const std::string& path) { ctx.window.setTitle(titlePrefix() + utf8ToGbk(path)); }

std::string encodingName(FileEncoding encoding) {
  switch (encoding) {
    case FileEncoding::Gbk:
      return "GBK";
    case FileEncoding::Utf8:
    case FileEncoding::Utf8Bom:
      return "UTF-8";
    case FileEncoding::Utf16LeBom:
    case FileEncoding::Utf16BeBom:
      return "UTF-16";
  }
  return "GBK";
}

void load(EditorContext& ctx, const std::string& path) {
  // A GBK file's bytes are mostly the document itself: they become it without a copy, and the
  // saved state shares the box's text.
  DecodedFile decoded = decodeTakenFileBytes(ctx.files.read(path).value_or(std::string()));
  ctx.box.openContent(std::move(decoded.text), decoded.plainCharacters);
  ctx.state.documentSnapshot = ctx.box.sharedContent();
  ctx.state.documentSaved = true;
  ctx.state.file = {path, decoded.encoding, decoded.lineBreaks, std::move(decoded.kept)};
  setFileTitle(ctx, path);
  // Said once, on opening: the edit box shows bytes that are not text as marks, and saving
  // writes them back as they were; what follows a zero character is not in the document, and
  // saving it would leave that part out.
  std::string notice;
  if (decoded.bytesNotText > 0)
    notice = "注意：此文件有 " + std::to_string(decoded.bytesNotText) + " 个字节不是 " +
             encodingName(decoded.encoding) + " 文字，已原样保留，保存时照原样写回。";
  if (decoded.cutAtZero)
    notice +=
        std::string(notice.empty() ? "注意：" : "") + "此文件含有零字节，只读入了它之前的内容；保存将去掉其后的部分。";
  if (!notice.empty()) {
    ctx.window.setStatusVisible(true);
    ctx.window.setStatus(utf8ToGbk(notice));
  }
}

}  // namespace

Text titlePrefix() { return utf8ToGbk("墨筏自媒体文章编辑器  -"); }

Text designTitle(const std::string& vendorAddress) {
  return utf8ToGbk("墨筏自媒体文章编辑器（伪原创）V3.0 墨筏官网：" + vendorAddress);
}

std::string rememberedDirectoryFile() { return joinPath(userCacheDirectory(), "hu_path.ini"); }

void loadDocumentFile(EditorContext& ctx, const std::string& path) { load(ctx, path); }

void openDocument(EditorContext& ctx) {
  // Opening another file loses unsaved changes, so the close question comes first.
  if (!confirmClose(ctx)) return;
  std::optional<std::string> path = ctx.dialogs.openFile(documentsDirectory());
  if (!path) return;
  load(ctx, *path);
}

void newDocument(EditorContext& ctx) {
  if (!ctx.box.sharedContent()->empty()) {
    MessageAnswer a =
        ctx.dialogs.message(utf8ToGbk("是否保存当前文本？"), Text(), MessageIcon::Question, MessageButtons::YesNo);
    // A dismissed question is no answer: the text stays and nothing else happens.
    if (a == MessageAnswer::Cancel) return;
    if (a == MessageAnswer::Yes) saveDocument(ctx);
  }
  ctx.box.setContent(Text());
  ctx.window.setTitle(titlePrefix());
  // The next save writes a new file, in the encoding of a new document.
  ctx.state.file = DocumentFile();
}

std::string proposedFileName(EditorContext& ctx) {
  Text name;
  if (ctx.box.selectionLength() > 0) {
    name = ctx.box.selectedText();
  } else {
    const SharedText doc = ctx.box.sharedContent();
    int p = find(*doc, "\r\n");
    if (p > 0) name = replace(removeSpaces(left(*doc, p - 1)), "\xA1\xA1", "");  // and the full-width space
  }
  std::string utf8 = gbkToUtf8(name);
  // A "/" would turn part of the name into a directory; the name stays a name.
  for (char& c : utf8)
    if (c == '/') c = '_';
  // A bare ".txt" is a hidden file on most systems and tells the user nothing.
  if (utf8.empty()) utf8 = "未命名";
  return utf8 + ".txt";
}

bool saveDocument(EditorContext& ctx) {
  std::string remembered;
  if (auto bytes = ctx.files.read(rememberedDirectoryFile())) remembered = gbkToUtf8(*bytes);
  std::string directory = remembered.empty() ? documentsDirectory() : remembered;
  std::optional<std::string> chosen = ctx.dialogs.saveFile(directory, joinPath(directory, proposedFileName(ctx)));
  if (!chosen || chosen->empty()) return false;

  const SharedText content = ctx.box.sharedContent();
  // The kept form changes only with a save that went through.
  KeptFileForm kept = ctx.state.file.kept;
  Status written = ctx.files.writeAtomic(
      *chosen, encodeFileText(*content, ctx.state.file.encoding, ctx.state.file.lineBreaks, kept));
  if (!written) {
    ctx.dialogs.message(utf8ToGbk(written.message()), utf8ToGbk("保存失败"), MessageIcon::Critical, MessageButtons::Ok);
    return false;
  }
  // Remembering the directory is a convenience: a failure here does not undo the save, and
  // the next save dialog merely opens in the documents folder again.
  (void)ctx.files.writeAtomic(rememberedDirectoryFile(), utf8ToGbk(directoryOf(*chosen)));
  setFileTitle(ctx, *chosen);
  ctx.state.file.path = *chosen;
  ctx.state.file.kept = std::move(kept);
  ctx.state.documentSnapshot = content;
  ctx.state.documentSaved = true;
  return true;
}

bool saveWrapped(EditorContext& ctx) {
  hardBreakLines(ctx);
  return saveDocument(ctx);
}

void hardBreakLines(EditorContext& ctx) {
  ctx.window.setStatusVisible(true);
  ctx.window.setStatus(utf8ToGbk("可以通过改变窗口的宽度增加或减少文本行的字数。"));
  // Each display line becomes a line of its own, ending with one CR LF, so that the document
  // (and the file it is saved to) holds the lines exactly as the box showed them.
  Text result;
  for (Text& line : ctx.box.displayLines()) {
    // Trailing half-width and full-width spaces go.
    for (;;) {
      if (!line.empty() && line.back() == ' ') {
        line.pop_back();
      } else if (line.size() >= 2 && find(line, "\xA1\xA1", static_cast<int>(line.size()) - 1) > 0) {
        line.resize(line.size() - 2);
      } else {
        break;
      }
    }
    result += line;
    result += "\r\n";
  }
  ctx.box.setContent(result);
}

bool hasUnsavedChanges(EditorContext& ctx) {
  const SharedText doc = ctx.box.sharedContent();
  if (doc->empty()) ctx.state.documentSaved = true;
  if (!ctx.box.modified()) ctx.state.documentSaved = true;
  if (doc != ctx.state.documentSnapshot) ctx.state.documentSaved = false;
  return !ctx.state.documentSaved;
}

bool confirmClose(EditorContext& ctx) {
  if (!hasUnsavedChanges(ctx)) return true;
  MessageAnswer a =
      ctx.dialogs.message(askSaveDocument(), utf8ToGbk("提示："), MessageIcon::Question, MessageButtons::YesNo);
  if (a == MessageAnswer::No) return true;
  // A dismissed question is no answer: the window and the document stay.
  if (a != MessageAnswer::Yes) return false;
  return saveDocument(ctx) && ctx.state.documentSaved;
}

}  // namespace mofa
