// The ribbon's table gallery: a grid of 4 x 6 cells under one caption. The
// cell under the mouse decides the size of a table inserted without a
// dialog: clicking it sends the Insert Table command, which reads the size
// here. The item "&Insert Table..." below the grid sends the same command
// with no cell highlighted, which opens the dialog. By keyboard the arrow
// keys move the highlighted corner (Down past the last row goes to the
// item, Up from the item back into the grid) and Return inserts the size.
#pragma once

#include <QPointer>
#include <QToolButton>
#include <memory>

class KvCommandTable;
class KvMenu;
class QLabel;
class QMenu;
class QPainter;

namespace Ribbon {

struct TableSize {
    int rows = 0;
    int columns = 0;
};

class CTableGrid;

class CRibbonTableButton : public QToolButton {
public:
    static constexpr int kColumns = 6;
    static constexpr int kRows = 4;
    static constexpr int kIconSize = 18;

    CRibbonTableButton(KvCommandTable* commands, QWidget* parent = nullptr);
    ~CRibbonTableButton() override;

    // The size of the cell highlighted last (0 x 0: none). Program-wide: it
    // is reset each time the gallery opens and kept until then.
    static TableSize GetTableSize();

    // The gallery is about to open.
    void OnShowPopup();
    // The icon under the mouse; -1 for none.
    void OnHighlight(int index);
    // Draws the frame of one icon into its rectangle.
    void OnDrawIcon(QPainter& painter, int index, const QRect& rect) const;
    // An icon was clicked.
    void OnClickIcon(int index);

    // An arrow key or Return in the open gallery; true when the grid used it.
    bool OnKey(int key);

    QString GetGroupCaption() const;
    QMenu* GetPopup() const;
    CTableGrid* GetGrid() const { return m_grid; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KvCommandTable* m_commands;
    std::unique_ptr<KvMenu> m_menu;
    QLabel* m_caption = nullptr;
    CTableGrid* m_grid = nullptr;
};

// The grid of icons inside the gallery.
class CTableGrid : public QWidget {
public:
    explicit CTableGrid(CRibbonTableButton* gallery);

    // The icon at a point of the grid; -1 outside every icon.
    int IconAt(const QPoint& point) const;
    QRect IconRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CRibbonTableButton* m_gallery;
};

}  // namespace Ribbon
