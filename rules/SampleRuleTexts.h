// Names and descriptions of the sample footer rules, in Polish or, when the
// English resource module lies next to the module, in English.
#pragma once

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

// The English resource module (data only) of the desktop programs; its
// presence next to a module makes the samples English as well.
inline constexpr const char* kEnglishResourceLibrary = "ResEN.rcc";

// Index 0-3: name of sample rule i; 4-7: its description. Other indices
// give the empty text. Polish texts are Windows-1250 bytes.
CStringA GetSampleText(int index);
// English when kEnglishResourceLibrary exists in the folder of `module`,
// Polish otherwise; for the whole process.
void SelectSampleLanguage(HMODULE module);
