// The library's own texts (standard buttons, the error caption, why the
// desktop could not open something) in the program's language. Each
// program's pack holds them, with its language code, so a window never
// mixes languages; Qt's own dialogs and buttons follow the same language
// through Qt's translations, which the resource store switches when a pack
// or module comes or goes.
#pragma once

#include <QString>

// String numbers of the library's texts in the programs' packs.
constexpr int kIdsUiLanguage = 0xF180;  // "pl", "en"
constexpr int kIdsButtonOk = 0xF181;
constexpr int kIdsButtonCancel = 0xF182;
constexpr int kIdsButtonYes = 0xF183;
constexpr int kIdsButtonNo = 0xF184;
constexpr int kIdsButtonBack = 0xF185;
constexpr int kIdsButtonNext = 0xF186;
constexpr int kIdsButtonFinish = 0xF187;
constexpr int kIdsButtonApply = 0xF188;
constexpr int kIdsErrorCaption = 0xF189;
constexpr int kIdsCannotOpenAddress = 0xF18A;  // %1 the address, %2 the reason
constexpr int kIdsCannotOpenFolder = 0xF18B;   // %1 the folder, %2 the reason
constexpr int kIdsNoLauncher = 0xF18C;
constexpr int kIdsLauncherFailed = 0xF18D;
constexpr int kIdsNameOutsideCodePage = 0xF18E;  // %1 the name, %2 the code page

// The text from the program's resources, or the library's English one when
// they lack it.
QString KvUiText(int id);
// The language code of the program's resources: the language module's
// (English when it names none), else the pack's ("en" when it names none).
QString KvUiLanguage();
// Loads Qt's own translations for the program's language, or drops them
// for English. Without an application object it does nothing.
void KvFollowUiLanguage();
