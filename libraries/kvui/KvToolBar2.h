// A flat toolbar at the top of a dialog: its positions come from a toolbar
// resource, its images (32 x 32, whatever image size is asked for) from one
// bitmap strip with a mask colour, its texts and button styles from the
// dialog, one position after the other. Buttons run their commands through
// the dialog's command table.
#pragma once

#include <QRgb>
#include <QSize>
#include <QToolBar>
#include <span>
#include <vector>

class KvCommandTable;
class QActionGroup;
class QMenu;
class QToolButton;

// Button styles.
constexpr int TBSTYLE_BUTTON = 0x0000;
constexpr int TBSTYLE_SEP = 0x0001;
constexpr int TBSTYLE_CHECK = 0x0002;
constexpr int TBSTYLE_GROUP = 0x0004;
constexpr int TBSTYLE_CHECKGROUP = TBSTYLE_GROUP | TBSTYLE_CHECK;
constexpr int TBSTYLE_DROPDOWN = 0x0008;
// Toolbar styles: flat buttons; texts beside the images instead of under them.
constexpr int TBSTYLE_FLAT = 0x0800;
constexpr int TBSTYLE_LIST = 0x1000;

// A toolbar position as a dialog lists it: the string number of its text
// and its style; a TBSTYLE_SEP position is a separator and has no text.
struct KvToolBarPosition {
    int textId;
    int style;
};

class KvToolBar2 : public QToolBar {
public:
    explicit KvToolBar2(QWidget* owner, KvCommandTable* commands = nullptr);

    // Makes the buttons of toolbar resource `toolbarId` and gives them the
    // images of bitmap `bitmapId`. False when the resource or the bitmap is
    // missing (the buttons stay made when only the bitmap is missing).
    bool CreateToolBar(int toolbarId, int bitmapId, QSize buttonSize, QSize imageSize, QRgb mask, int style);
    // Text and style of the next position; returns its index.
    int SetNextButton(const QString& text, int style);
    int SetNextSeparator();
    // Sets the next positions one after the other, as listed.
    void SetNextPositions(std::span<const KvToolBarPosition> positions);
    // Applies the button and image sizes.
    void Layout();

    // A drop-down button opens `menu` from its arrow.
    void SetDropDownMenu(int commandId, QMenu* menu);

    int GetPositionCount() const { return static_cast<int>(m_positions.size()); }
    // The action at a position (a separator's too).
    QAction* PositionAction(int position) const;
    QAction* CommandAction(int commandId) const;
    QToolButton* CommandButton(int commandId) const;
    int PositionStyle(int position) const;

private:
    struct Position {
        int id = 0;
        QAction* action = nullptr;
        int style = TBSTYLE_BUTTON;
    };

    KvCommandTable* m_commands;
    std::vector<Position> m_positions;
    int m_next = 0;
    QSize m_buttonSize;
    QSize m_imageSize;
    QActionGroup* m_group = nullptr;
};
