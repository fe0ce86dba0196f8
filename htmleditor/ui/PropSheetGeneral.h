// The property sheet of every insert and properties command of the
// designer: two tabs on one element, OK and Cancel only.
#pragma once

#include "libraries/kvui/KvPropSheet.h"

namespace UI {

class CPropSheetGeneral : public KvPropSheet {
public:
    explicit CPropSheetGeneral(const QString& caption, QWidget* parent = nullptr);
};

}  // namespace UI
