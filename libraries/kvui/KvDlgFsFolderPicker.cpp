/*
 * Shows the UI seam's folder dialog with its title, owner and initial folder converted from ANSI,
 * and stores the choice as a narrow path only when it converts back.
 */
#include "libraries/kvui/KvDlgFsFolderPicker.h"

#include <optional>
#include <string>

#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvUiServices.h"

KvDlgFsFolderPicker::KvDlgFsFolderPicker(const QString& title, QWidget* owner) : m_title(title), m_owner(owner) {}

KvDlgFsFolderPicker::~KvDlgFsFolderPicker() = default;

bool KvDlgFsFolderPicker::DoModal()
{
    const QString initial = m_initialFolder.IsEmpty() ? QString() : QStringFromAnsiPath(m_initialFolder);
    const QString chosen = KvUi().FolderName(m_owner, m_title, initial);
    // An empty name means the dialog was cancelled; the previous selection stays.
    if (chosen.isEmpty())
        return false;
    // A folder whose name the code page cannot hold has no narrow path.
    const std::optional<std::string> ansi = AnsiPathOrSay(chosen, m_owner);
    if (!ansi)
        return false;
    m_selected = CStringA(*ansi);
    return true;
}
