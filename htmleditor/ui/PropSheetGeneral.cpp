/*
 * Sets up the designer's property sheets as plain dialogs without wizard buttons or Apply. Before
 * closing, the sheet hands activation back to the window it was opened over.
 */
#include "htmleditor/ui/PropSheetGeneral.h"

namespace UI {

CPropSheetGeneral::CPropSheetGeneral(const QString& caption, QWidget* parent) : KvPropSheet(caption, parent, 0)
{
    SetWizardMode(false);
    SetApplyButton(false);
}

void CPropSheetGeneral::done(int result)
{
    if (QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr; owner && owner->isVisible())
        owner->activateWindow();
    KvPropSheet::done(result);
}

}  // namespace UI
