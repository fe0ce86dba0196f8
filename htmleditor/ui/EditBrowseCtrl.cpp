/*
 * Adds, when asked, a trailing folder-icon action to a line edit; triggering it calls the owner's
 * handler with the edit's control id.
 */
#include "htmleditor/ui/EditBrowseCtrl.h"

#include <QAction>
#include <QStyle>

#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvGuard.h"

namespace UI {

CEditBrowseCtrl::CEditBrowseCtrl(QWidget* parent) : QLineEdit(parent) {}

void CEditBrowseCtrl::EnableFileBrowseButton()
{
    // A second call keeps the one existing button.
    if (m_browse)
        return;
    m_browse = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    m_browse->setObjectName(QStringLiteral("browse"));
    connect(m_browse, &QAction::triggered, this, [this] {
        if (m_handler)
            KvGuard([this] { m_handler(KvControlId(this)); });
    });
}

}  // namespace UI
