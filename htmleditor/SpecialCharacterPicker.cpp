#include "htmleditor/SpecialCharacterPicker.h"

#include "platform/win32/WinError.h"

namespace {

SpecialCharacterPicker& Current()
{
    static SpecialCharacterPicker picker;
    return picker;
}

const SpecialCharacterPicker& NotInstalled()
{
    static const SpecialCharacterPicker picker = [](CStringW&) { return REGDB_E_CLASSNOTREG; };
    return picker;
}

}  // namespace

const SpecialCharacterPicker& GetSpecialCharacterPicker()
{
    return Current() ? Current() : NotInstalled();
}

SpecialCharacterPicker SetSpecialCharacterPicker(SpecialCharacterPicker picker)
{
    SpecialCharacterPicker previous = std::move(Current());
    Current() = std::move(picker);
    return previous;
}
