#include "htmleditor/ui/PropSheetGeneral.h"

namespace UI {

CPropSheetGeneral::CPropSheetGeneral(const QString& caption, QWidget* parent) : KvPropSheet(caption, parent, 0)
{
    SetWizardMode(false);
    SetApplyButton(false);
}

}  // namespace UI
