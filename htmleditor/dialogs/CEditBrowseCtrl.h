// An edit with a browse button that browses nothing itself: pressing the
// button tells the owner which edit asked.
#pragma once

#include <QLineEdit>

namespace UI {

class CEditBrowseCtrl : public QLineEdit {
    Q_OBJECT

public:
    explicit CEditBrowseCtrl(QWidget* parent = nullptr);

    // Presses the browse button.
    void Browse();

signals:
    void browseRequested(int controlId);
};

}  // namespace UI
