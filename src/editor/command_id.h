// The names of the main window's commands: every menu item and every toolbar button is one of
// them. The commands use these names to say which item's check mark or which button's pressed
// state they change (EditorWindow), and the window's command table (app/command_table.h) gives
// each its caption, shortcut, toolbar place and handler. Where the menu item and the toolbar
// button of the same name do different things (撤销, 删除), they are two commands.
#pragma once

namespace mofa {

enum class CommandId {
  // 文件(&F)
  NewDocument,   // 新建
  Collect,       // 采集
  OpenDocument,  // 打开
  SaveDocument,  // 保存
  SaveWrapped,   // 保存为(带分行符)
  Quit,          // 退出
  // 编辑(&E), also the edit box's context menu
  ShowOriginalText,       // 显示原文
  ShowRewrittenText,      // 显示伪原创
  Cut,                    // 剪切
  Copy,                   // 复制
  Paste,                  // 粘贴
  UndoByKeys,             // 撤销 (the menu item: Ctrl+Z pressed into the box)
  DeleteSelectionOrNext,  // 删除 (the menu item)
  SelectAll,              // 全选
  FindReplace,            // 查找替换
  EnlargeFont,            // 字体加大
  IndentFirstLines,       // 首行缩进
  InsertBlankLines,       // 段后插入空行
  DeleteCurrentLine,      // 删除一行
  TrimAllLines,           // 删除所有行首空格
  DeleteBlankLines,       // 删除全部空行
  DeleteAllOccurrences,   // 删除同类字符
  JoinSelectedLines,      // 删除选中段落中的换行符
  // 工具(&I)
  SelectAllAndCopy,         // 全选并复制到剪贴板
  InsertSeparatorLine,      // 插入分割线
  InsertDate,               // 插入当前日期
  InsertTime,               // 插入当前时间
  HardBreakLines,           // 行末插入硬回车
  StartClipboardMonitor,    // 打开监视剪贴板
  StopClipboardMonitor,     // 关闭监视剪贴板
  ToHalfWidth,              // 全角转半角
  ToFullWidth,              // 半角转全角
  ToggleWordWrap,           // 是否自动折行
  ToggleAlwaysOnTop,        // 是否总在最前
  CountCharactersAndLines,  // 字数行数统计
  ToTraditional,            // 简繁转换 → 简体 → 繁體
  ToTraditionalTaiwan,      // 简繁转换 → 简体 → 繁體（台湾用词）
  ToTraditionalHongKong,    // 简繁转换 → 简体 → 繁體（香港）
  ToSimplified,             // 简繁转换 → 繁體 → 简体
  ForbiddenWordCheck,       // 违禁词检测
  // 伪原创(&X)
  RewriteByApi,      // 伪原创收费
  RewriteFreeOne,    // 伪原创免费一
  RewriteFreeTwo,    // 伪原创免费二
  OriginalityCheck,  // 原创度检测
  ToutiaoDedup,      // 头条号去重
  CompareArticles,   // 逐字文章对比
  AboutRewriting,    // 关于伪原创
  // 自媒体(&Z)
  TrendingTopics,    // 自媒体热点
  LongTailKeywords,  // 长尾关键词
  TodayInHistory,    // 历史上今天
  SpeechSynthesis,   // 语音生成
  VideoLink,         // 抖音解析
  VideoMd5,          // 视频修改MD5
  LocalDuplicates,   // 本地查重
  // Toolbar buttons that do something else than the menu item of their name
  UndoButton,    // 撤销 (the button: the box's own undo)
  DeleteButton,  // 删除 (the button); stays last, see kCommandCount
};

// How many commands there are; their ids run from 0 to kCommandCount - 1.
inline constexpr int kCommandCount = static_cast<int>(CommandId::DeleteButton) + 1;

}  // namespace mofa
