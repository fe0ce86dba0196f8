// An edit with a browse button that does no browsing of its own: pressing
// the button tells the owner, with the edit's control id, and the owner
// opens whatever dialog fits.
#pragma once

#include <QLineEdit>
#include <functional>

class QAction;

namespace UI {

class CEditBrowseCtrl : public QLineEdit {
public:
    explicit CEditBrowseCtrl(QWidget* parent = nullptr);

    // Shows the browse button (an action named "browse").
    void EnableFileBrowseButton();
    bool HasBrowseButton() const { return m_browse != nullptr; }
    void SetBrowseHandler(std::function<void(int controlId)> handler) { m_handler = std::move(handler); }

private:
    QAction* m_browse = nullptr;
    std::function<void(int)> m_handler;
};

}  // namespace UI
