/*
 * A line edit with a trailing folder-icon action; triggering it emits browseRequested with the
 * control's id and leaves the browsing to the owner.
 */
#include "htmleditor/dialogs/CEditBrowseCtrl.h"

#include <QAction>
#include <QStyle>

#include "libraries/kvui/KvControlIds.h"

namespace UI {

CEditBrowseCtrl::CEditBrowseCtrl(QWidget* parent) : QLineEdit(parent)
{
    QAction* browse = addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    connect(browse, &QAction::triggered, this, &CEditBrowseCtrl::Browse);
}

void CEditBrowseCtrl::Browse()
{
    emit browseRequested(KvControlId(this));
}

}  // namespace UI
