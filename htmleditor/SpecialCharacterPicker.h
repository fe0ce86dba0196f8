// Where the designer takes a special character from: the picker module's
// COM class once it is installed. A picker answers S_OK with the
// character's HTML text (for example "&euro;"), S_FALSE when the user
// cancelled, or a failure code.
#pragma once

#include <functional>

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

using SpecialCharacterPicker = std::function<HRESULT(CStringW& signCode)>;

// The picker in use. Until one is set, every use fails as a picker that is
// not installed (REGDB_E_CLASSNOTREG).
const SpecialCharacterPicker& GetSpecialCharacterPicker();
// Sets the picker (an empty function: none); returns the previous one.
SpecialCharacterPicker SetSpecialCharacterPicker(SpecialCharacterPicker picker);
