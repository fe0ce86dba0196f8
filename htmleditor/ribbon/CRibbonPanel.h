// One labelled panel of the ribbon: large buttons (a 32 x 32 picture over
// a label of up to two lines), small buttons (a 16 x 16 picture beside the
// label) stacked three to a column, separators, and rows of other controls.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QToolButton>

class QHBoxLayout;
class QMenu;
class QVBoxLayout;

namespace Ribbon {

class CRibbonPanel : public QFrame {
public:
    static constexpr int kSmallPerColumn = 3;

    CRibbonPanel(const QString& caption, QWidget* parent = nullptr);

    QString GetCaption() const { return m_caption; }

    // `button` may be made by the caller (a gallery); else a new one.
    QToolButton* AddLargeButton(const QString& label, const QPixmap& image, QToolButton* button = nullptr);
    QToolButton* AddSmallButton(const QString& label, const QPixmap& image);
    void AddSeparator();
    // Controls in rows, one above the other.
    void AddRows(const std::vector<QWidget*>& rows);

    // A large button's label on two lines at the blank nearest its middle,
    // or on the first line.
    static QString TwoLines(const QString& label);
    // Gives a button its drop-down menu. A button that only opens the menu
    // keeps room for the arrow after its label.
    static void SetDropDown(QToolButton* button, QMenu* menu, QToolButton::ToolButtonPopupMode mode);

private:
    void EndColumn();

    QString m_caption;
    QHBoxLayout* m_content;
    QVBoxLayout* m_column = nullptr;
    int m_inColumn = 0;
};

}  // namespace Ribbon
