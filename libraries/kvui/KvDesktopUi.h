// The desktop form of the UI seam: Qt's message box with the system's
// (Polish) button texts, Qt's file dialogs, the desktop's URL handler and
// QProcess, and the modal loop of the programs' own dialogs.
#pragma once

#include "libraries/kvui/KvUiServices.h"

class KvDesktopUi : public KvUiServices {
public:
    int MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT style) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& initialPath,
                         const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& initialPath,
                         const QString& filter) override;
    QString FolderName(QWidget* parent, const QString& title, const QString& initialFolder) override;
    KvOpenResult OpenUrl(const QString& url) override;
    KvOpenResult OpenFolder(const QString& path) override;
    int RunModal(QDialog& dialog) override;
    KvProcessResult RunProcess(const QString& program, const QStringList& arguments,
                               const std::function<void()>& whileWaiting) override;
    QAction* PopupMenu(QMenu& menu, const QPoint& globalPosition) override;
};
