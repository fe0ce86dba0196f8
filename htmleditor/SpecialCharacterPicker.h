// Where the designer takes a special character from: the picker class of
// KvHtmlEditorSupport.so, a new one for every use. A picker answers S_OK
// with the character's HTML text (for example "&euro;"), S_FALSE when the
// user cancelled, or a failure code. Tests put a picker of their own in its
// place.
#pragma once

#include <functional>

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

using SpecialCharacterPicker = std::function<HRESULT(CStringW& signCode)>;

// The picker in use: the picker class unless one was set.
const SpecialCharacterPicker& GetSpecialCharacterPicker();
// Sets the picker (an empty function: the picker class again); returns the
// previous one.
SpecialCharacterPicker SetSpecialCharacterPicker(SpecialCharacterPicker picker);

// The picker class, created by its class identifier as registered. An
// installation where it was never registered uses the module beside the
// program; without that too the class is not registered (REGDB_E_CLASSNOTREG).
HRESULT PickWithPickerClass(CStringW& signCode);
