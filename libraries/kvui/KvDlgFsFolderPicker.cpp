#include "libraries/kvui/KvDlgFsFolderPicker.h"

#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvUiServices.h"
#include "platform/win32/FileSystem.h"

KvDlgFsFolderPicker::KvDlgFsFolderPicker(const QString& title, QWidget* owner) : m_title(title), m_owner(owner) {}

KvDlgFsFolderPicker::~KvDlgFsFolderPicker() = default;

bool KvDlgFsFolderPicker::DoModal()
{
    const QString initial = m_initialFolder.IsEmpty() ? QString() : QStringFromAnsiPath(m_initialFolder);
    const QString chosen = KvUi().FolderName(m_owner, m_title, initial);
    if (chosen.isEmpty())
        return false;
    const std::string osPath = chosen.toStdString();
    const std::string ansi = Platform::FromOsPath(osPath);
    // A folder whose name the code page cannot hold has no narrow path.
    if (Platform::ToOsPath(ansi) != osPath)
        return false;
    m_selected = CStringA(ansi);
    return true;
}
