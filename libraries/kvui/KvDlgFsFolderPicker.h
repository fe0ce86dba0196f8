// Choosing a folder: the folder dialog of the UI seam with a title and an
// initial folder. Paths are narrow ANSI text.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/win32/CStringT.h"

class KvDlgFsFolderPicker {
public:
    explicit KvDlgFsFolderPicker(const QString& title = QString(), QWidget* owner = nullptr);
    virtual ~KvDlgFsFolderPicker();

    void SetInitialFolder(const CStringA& path) { m_initialFolder = path; }
    CStringA GetSelectedFolder() const { return m_selected; }
    // True with a chosen folder; false when cancelled or when the folder
    // has no path in the ANSI code page (the selection stays as it was).
    bool DoModal();

private:
    QString m_title;
    QPointer<QWidget> m_owner;
    CStringA m_initialFolder;
    CStringA m_selected;
};
