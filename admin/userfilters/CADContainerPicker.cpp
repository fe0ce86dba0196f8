/*
 * Lets the user pick a directory container in a modal dialog and keeps the chosen DN in m_path.
 * The directory connection is made first; if that fails, the dialog still opens, without a
 * directory and with the error text to show.
 */
#include "admin/userfilters/CADContainerPicker.h"

#include <optional>

#include "admin/userfilters/CADPickerDirectory.h"
#include "admin/userfilters/CDlgContainerPicker.h"
#include "base/KvException.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvUiServices.h"

namespace AD {

CADContainerPicker::CADContainerPicker(const CStringA& caption, const CStringA& title)
    : m_caption(caption), m_title(title)
{
}

bool CADContainerPicker::Show(QWidget* parent)
{
    std::optional<CADPickerDirectory> directory;
    QString failure;
    try {
        // Construction may throw a KvException. The optional keeps the directory unset in that
        // case, and the dialog gets a null pointer.
        directory.emplace("Failed to contact the directory.", "The directory offers no search root.");
    } catch (const Error::KvException& e) {
        // simplified() collapses the error text's whitespace and line breaks into a single line.
        failure = QStringFromAnsi(e.GetErrorText()).simplified();
    }
    CDlgContainerPicker dialog(directory ? &*directory : nullptr, QStringFromWide(m_caption),
                               QStringFromWide(m_title), failure, parent);
    // Any result other than IDOK returns false and leaves m_path unchanged.
    if (KvUi().RunModal(dialog) != IDOK)
        return false;
    m_path = CStringA(dialog.ChosenDn());
    return true;
}

}  // namespace AD
