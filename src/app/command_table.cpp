/*
 * Holds one constant list of command entries, grouped menu by menu in menu-bar order and ending
 * with the two toolbar-only buttons, and answers lookups over it by id, by toolbar slot and for
 * button text. Each lookup scans the list from the start, so the first matching entry wins. The
 * menu titles are shared constants, so an entry's menu field and the matching item of menuTitles
 * always hold the same text. Nothing here changes after static initialisation.
 */
#include "app/command_table.h"

#include <algorithm>

namespace mofa {
namespace {

// The & in each title marks the menu's access letter. The same constants fill each entry's menu
// field and menuTitles, so a title written once cannot differ between the two.
constexpr std::string_view kFile = "文件(&F)";
constexpr std::string_view kEdit = "编辑(&E)";
constexpr std::string_view kTools = "工具(&I)";
constexpr std::string_view kRewrite = "伪原创(&X)";
constexpr std::string_view kMedia = "自媒体(&Z)";
// The only submenu title. It goes in .submenu, while .menu still holds the parent menu's title.
constexpr std::string_view kChineseConversion = "简繁转换";

using enum CommandId;

// Designated initialisers must follow CommandEntry's member order. Any field left out keeps its
// default, so toolbarSlot stays -1 and the strings stay empty. Slots run from 0 to 18 against
// kToolbarSlotCount of 19. The numbers no entry uses (3, 7, 11, 14 and 17) are the separators,
// because commandAtToolbarSlot finds no command there.
const std::vector<CommandEntry> kCommands = {
    {.id = NewDocument,
     .menu = kFile,
     .caption = "新建",
     .shortcut = "Ctrl+N",
     .toolbarSlot = 0,
     .iconName = "document-new"},
    {.id = Collect, .menu = kFile, .caption = "采集"},
    {.id = OpenDocument,
     .menu = kFile,
     .caption = "打开",
     .shortcut = "Ctrl+O",
     .toolbarSlot = 1,
     .iconName = "document-open"},
    {.id = SaveDocument,
     .menu = kFile,
     .caption = "保存",
     .shortcut = "Ctrl+S",
     .toolbarSlot = 2,
     .iconName = "document-save"},
    {.id = SaveWrapped, .menu = kFile, .caption = "保存为(带分行符)"},
    {.id = Quit, .menu = kFile, .caption = "退出", .shortcut = "Ctrl+Q", .separatorBefore = true},

    {.id = ShowOriginalText, .menu = kEdit, .caption = "显示原文"},
    {.id = ShowRewrittenText, .menu = kEdit, .caption = "显示伪原创"},
    {.id = Cut,
     .menu = kEdit,
     .caption = "剪切",
     .shortcut = "Ctrl+X",
     .toolbarSlot = 4,
     .iconName = "edit-cut",
     .separatorBefore = true},
    {.id = Copy, .menu = kEdit, .caption = "复制", .shortcut = "Ctrl+C", .toolbarSlot = 5, .iconName = "edit-copy"},
    {.id = Paste, .menu = kEdit, .caption = "粘贴", .shortcut = "Ctrl+V", .toolbarSlot = 6, .iconName = "edit-paste"},
    {.id = UndoByKeys, .menu = kEdit, .caption = "撤销", .shortcut = "Ctrl+Z", .separatorBefore = true},
    {.id = DeleteSelectionOrNext, .menu = kEdit, .caption = "删除"},
    {.id = SelectAll, .menu = kEdit, .caption = "全选", .shortcut = "Ctrl+A"},
    {.id = FindReplace, .menu = kEdit, .caption = "查找替换", .shortcut = "Ctrl+F", .separatorBefore = true},
    {.id = EnlargeFont, .menu = kEdit, .caption = "字体加大"},
    {.id = IndentFirstLines, .menu = kEdit, .caption = "首行缩进", .separatorBefore = true},
    {.id = InsertBlankLines, .menu = kEdit, .caption = "段后插入空行"},
    {.id = DeleteCurrentLine, .menu = kEdit, .caption = "删除一行", .shortcut = "Ctrl+Y", .separatorBefore = true},
    {.id = TrimAllLines, .menu = kEdit, .caption = "删除所有行首空格"},
    {.id = DeleteBlankLines, .menu = kEdit, .caption = "删除全部空行", .shortcut = "Ctrl+R"},
    {.id = DeleteAllOccurrences, .menu = kEdit, .caption = "删除同类字符"},
    {.id = JoinSelectedLines, .menu = kEdit, .caption = "删除选中段落中的换行符"},

    {.id = SelectAllAndCopy,
     .menu = kTools,
     .caption = "全选并复制到剪贴板",
     .shortcut = "F10",
     .toolbarSlot = 10,
     .iconName = "edit-select-all"},
    {.id = InsertSeparatorLine,
     .menu = kTools,
     .caption = "插入分割线",
     .shortcut = "F11",
     .toolbarSlot = 12,
     .iconName = "insert-horizontal-rule",
     .separatorBefore = true},
    {.id = InsertDate,
     .menu = kTools,
     .caption = "插入当前日期",
     .shortcut = "Ctrl+D",
     .toolbarSlot = 13,
     .iconName = "x-office-calendar",
     .buttonText = "插入日期"},
    {.id = InsertTime, .menu = kTools, .caption = "插入当前时间", .shortcut = "Ctrl+T"},
    {.id = HardBreakLines,
     .menu = kTools,
     .caption = "行末插入硬回车",
     .shortcut = "Ctrl+F10",
     .separatorBefore = true},
    {.id = StartClipboardMonitor,
     .menu = kTools,
     .caption = "打开监视剪贴板",
     .shortcut = "Ctrl+F11",
     .toolbarSlot = 15,
     .iconName = "media-playback-start",
     .buttonText = "打开剪贴板监视",
     .checkable = true,
     .separatorBefore = true},
    {.id = StopClipboardMonitor,
     .menu = kTools,
     .caption = "关闭监视剪贴板",
     .shortcut = "Ctrl+F12",
     .toolbarSlot = 16,
     .iconName = "media-playback-stop",
     .buttonText = "关闭剪贴板监视",
     .checkable = true},
    {.id = ToHalfWidth, .menu = kTools, .caption = "全角转半角", .separatorBefore = true},
    {.id = ToFullWidth, .menu = kTools, .caption = "半角转全角"},
    {.id = ToggleWordWrap, .menu = kTools, .caption = "是否自动折行", .checkable = true, .separatorBefore = true},
    {.id = ToggleAlwaysOnTop,
     .menu = kTools,
     .caption = "是否总在最前",
     .toolbarSlot = 18,
     .iconName = "go-top",
     .buttonText = "总在最前",
     .checkable = true},
    {.id = CountCharactersAndLines, .menu = kTools, .caption = "字数行数统计"},
    {.id = ToTraditional,
     .menu = kTools,
     .submenu = kChineseConversion,
     .caption = "简体 → 繁體",
     .separatorBefore = true},
    {.id = ToTraditionalTaiwan, .menu = kTools, .submenu = kChineseConversion, .caption = "简体 → 繁體（台湾用词）"},
    {.id = ToTraditionalHongKong, .menu = kTools, .submenu = kChineseConversion, .caption = "简体 → 繁體（香港）"},
    {.id = ToSimplified,
     .menu = kTools,
     .submenu = kChineseConversion,
     .caption = "繁體 → 简体",
     .separatorBefore = true},
    {.id = ForbiddenWordCheck, .menu = kTools, .caption = "违禁词检测", .checkable = true},

    {.id = RewriteByApi, .menu = kRewrite, .caption = "伪原创收费", .shortcut = "F1"},
    {.id = RewriteFreeOne, .menu = kRewrite, .caption = "伪原创免费一"},
    {.id = RewriteFreeTwo, .menu = kRewrite, .caption = "伪原创免费二"},
    {.id = OriginalityCheck, .menu = kRewrite, .caption = "原创度检测", .separatorBefore = true},
    {.id = ToutiaoDedup, .menu = kRewrite, .caption = "头条号去重"},
    {.id = CompareArticles, .menu = kRewrite, .caption = "逐字文章对比"},
    {.id = AboutRewriting, .menu = kRewrite, .caption = "关于伪原创", .separatorBefore = true},

    {.id = TrendingTopics, .menu = kMedia, .caption = "自媒体热点"},
    {.id = LongTailKeywords, .menu = kMedia, .caption = "长尾关键词"},
    {.id = TodayInHistory, .menu = kMedia, .caption = "历史上今天"},
    {.id = SpeechSynthesis, .menu = kMedia, .caption = "语音生成", .separatorBefore = true},
    {.id = VideoLink, .menu = kMedia, .caption = "抖音解析"},
    {.id = VideoMd5, .menu = kMedia, .caption = "视频修改MD5"},
    {.id = LocalDuplicates, .menu = kMedia, .caption = "本地查重", .separatorBefore = true},

    // The toolbar's 撤销 is the box's own undo, and its 删除 selects the next character with
    // Shift+Right before deleting; the menu items of those names press keys instead.
    {.id = UndoButton, .caption = "撤销", .toolbarSlot = 8, .iconName = "edit-undo"},
    {.id = DeleteButton, .caption = "删除", .toolbarSlot = 9, .iconName = "edit-delete"},
};

}  // namespace

// Returns the list itself. Callers walk it in order to build the menus, so reordering entries
// reorders the menu items.
const std::vector<CommandEntry>& commandTable() { return kCommands; }

const CommandEntry& commandEntry(CommandId id) {
  // A linear scan, so an id listed twice would resolve to its first entry.
  auto it = std::find_if(kCommands.begin(), kCommands.end(), [id](const CommandEntry& c) { return c.id == id; });
  if (it != kCommands.end()) return *it;
  // Every id has an entry (the command-table test checks each one); an id without one would
  // show nowhere.
  static const CommandEntry nowhere{};
  return nowhere;
}

const std::vector<std::string_view>& menuTitles() {
  // Built once, on the first call, in menu-bar order. An entry whose menu is none of these, such
  // as the toolbar-only buttons with an empty menu, lands in no menu.
  static const std::vector<std::string_view> titles = {kFile, kEdit, kTools, kRewrite, kMedia};
  return titles;
}

std::optional<CommandId> commandAtToolbarSlot(int slot) {
  for (const CommandEntry& c : kCommands)
    if (c.toolbarSlot >= 0 && c.toolbarSlot == slot) return c.id;
  return std::nullopt;
}

std::string_view buttonTextOf(const CommandEntry& command) {
  // InsertDate gives 插入日期; Cut, which has no buttonText, gives its caption 剪切.
  return command.buttonText.empty() ? command.caption : command.buttonText;
}

}  // namespace mofa
