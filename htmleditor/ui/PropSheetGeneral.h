// The property sheet of every insert and properties command of the
// designer: two tabs on one element, OK and Cancel only.
#pragma once

#include "libraries/kvui/KvPropSheet.h"

namespace UI {

class CPropSheetGeneral : public KvPropSheet {
public:
    explicit CPropSheetGeneral(const QString& caption, QWidget* parent = nullptr);

    // The window the sheet was opened over gets the keys before the sheet's
    // window goes: keys typed at once never reach a window manager's frame
    // that is left with them for a moment.
    void done(int result) override;
};

}  // namespace UI
