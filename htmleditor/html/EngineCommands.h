// The designer's editing commands, by the engine command numbers the
// designer's command table and the font helpers use.
#pragma once

namespace Html::Command {

constexpr int Undo = 43;
constexpr int Redo = 29;
constexpr int Copy = 15;
constexpr int Cut = 16;
constexpr int Paste = 26;
constexpr int HorizontalLine = 2150;
constexpr int Bold = 52;
constexpr int Italic = 56;
constexpr int Underline = 63;
constexpr int Strikethrough = 91;
constexpr int RemoveFormat = 2230;
constexpr int Indent = 2186;
constexpr int Outdent = 2187;
constexpr int JustifyLeft = 59;
constexpr int JustifyRight = 60;
constexpr int JustifyCenter = 57;
constexpr int JustifyFull = 50;
constexpr int UnorderedList = 2185;
constexpr int OrderedList = 2184;
constexpr int FontName = 18;
constexpr int FontSize = 19;
constexpr int ForeColor = 55;
constexpr int BackColor = 51;
// BackColor with this colour takes the highlight away: from the selected
// text, or from what is typed next at a caret.
constexpr int NoColor = -1;
constexpr int SetDirty = 2342;

}  // namespace Html::Command
