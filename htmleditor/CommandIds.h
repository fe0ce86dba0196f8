// The editor's command, menu and string numbers.
#pragma once

namespace Cmd {

// Views.
constexpr int ViewDesigner = 32791;
// ViewSource is one past ViewDesigner, but ViewPlainText is outside that run, so one view's id
// cannot be worked out from another's.
constexpr int ViewSource = 32792;
constexpr int ViewPlainText = 103;

// Clipboard and undo.
constexpr int Paste = 104;
constexpr int Cut = 105;
constexpr int Copy = 106;
constexpr int Undo = 119;
constexpr int Redo = 120;

// Font and paragraph.
constexpr int FontName = 108;
constexpr int FontSize = 109;
constexpr int GrowFont = 33792;
// ShrinkFont (1004) sits next to RemoveTextTag (1003), far from GrowFont (33792), so the grow and
// shrink pair do not share a numbering.
constexpr int ShrinkFont = 1004;
constexpr int ClearFormatting = 330;
constexpr int Bold = 32786;
constexpr int Italic = 32793;
constexpr int Underline = 32799;
constexpr int Strikethrough = 32795;
constexpr int HighlightColor = 32798;
constexpr int FontColor = 32789;
constexpr int StopHighlighting = 113;
constexpr int Bullets = 32918;
constexpr int Numbering = 32939;
constexpr int DecreaseIndent = 32920;
constexpr int IncreaseIndent = 32926;
constexpr int AlignLeft = 32915;
constexpr int Center = 32919;
constexpr int AlignRight = 32916;
constexpr int Justify = 32927;

// Insert.
constexpr int InsertTable = 110;
constexpr int InsertHyperlink = 111;
constexpr int HorizontalLine = 112;
constexpr int SpecialCharacter = 114;
constexpr int InsertPicture = 310;
constexpr int PersonalisationFields = 107;
constexpr int RemoveTextTag = 1003;
// The personalisation field commands are every id from FirstPlaceholder to LastPlaceholder
// inclusive, 37 in all, and no other command here falls in that range.
constexpr int FirstPlaceholder = 2000;
constexpr int LastPlaceholder = 2036;
// Convert has its own number, separate from the two conversion directions that follow.
constexpr int Convert = 118;
constexpr int ConvertHtmlToText = 32853;
constexpr int ConvertTextToHtml = 32854;

// Properties and table structure.
constexpr int TableProperties = 32776;
constexpr int CellProperties = 32780;
constexpr int ImageProperties = 32849;
constexpr int HyperlinkProperties = 32850;
constexpr int InsertColumnLeft = 32885;
constexpr int InsertColumnRight = 32886;
constexpr int InsertRowAbove = 32887;
constexpr int InsertRowBelow = 32888;
constexpr int DeleteColumn = 32889;
constexpr int DeleteRow = 32890;
constexpr int DeleteTable = 32892;
constexpr int DeleteCell = 32895;
constexpr int InsertCellLeft = 32898;
constexpr int InsertCellRight = 32899;
constexpr int DivideCell = 32906;
constexpr int ColumnSpan = 32907;
constexpr int RowSpan = 32908;

// Document.
constexpr int Save = 57603;
constexpr int AutoSave = 2222;

}  // namespace Cmd

namespace Menu {

// Menu numbers are a separate space from the Cmd numbers and share values with them (PlainEdit's
// 119 is also Cmd::Undo), so a menu id must never be compared with a command id.
constexpr int PlainEdit = 119;
constexpr int Picture = 125;
constexpr int TableCell = 313;
constexpr int Table = 312;
constexpr int Hyperlink = 322;

}  // namespace Menu
