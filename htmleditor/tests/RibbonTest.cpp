// The ribbon by its elements, texts and menus, its table gallery and its
// colour buttons, on a main window without an HTML engine.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>

#include "htmleditor/CContextMenuManager.h"
#include "htmleditor/CKvHtmlEditorDoc.h"
#include "htmleditor/CommandIds.h"
#include "htmleditor/CMainFrame.h"
#include "htmleditor/ribbon/CRibbonColorButton.h"
#include "htmleditor/ribbon/CRibbonContainer.h"
#include "htmleditor/ribbon/CRibbonPanel.h"
#include "htmleditor/ribbon/CRibbonTableButton.h"
#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvMnemonics.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvMnemonicCheck.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "libraries/kvui/testing/KvTestPrinters.h"
#include "platform/win32/CodePage.h"

namespace {

using Ribbon::CRibbonTableButton;

// Each test gets a fresh main window over its own document. The members are declared document
// first, so the frame, which holds the document's address, is destroyed before the document.
class RibbonTest : public ::testing::Test {
protected:
    // Process-wide settings are fixed, and the shared scripted UI is reset, before the frame is
    // built, so a test does not see state left by an earlier one, such as the modal handler the
    // colour test installs.
    void SetUp() override
    {
        Platform::SetAnsiCodePage(1250);
        KvResourceStore::Instance().SetBuiltInRoot(kEditorPackRoot);
        KvTestUi().Reset();
        // The engine factory ignores its parent and returns a default DesignerEngine, so the frame
        // is built with no HTML engine.
        m_frame = std::make_unique<CMainFrame>(&m_document, [](QWidget*) { return DesignerEngine{}; });
    }

    // The reference is valid only while m_frame lives, which is until the fixture is destroyed.
    Ribbon::CRibbonContainer& Ribbon() { return m_frame->GetRibbon(); }

    // The caption of the panel that holds `element`; empty when none does.
    static QString PanelOf(const QWidget* element)
    {
        // The walk starts at the element itself and goes outward, so the innermost panel wins, and
        // a panel passed in gives its own caption.
        for (const QWidget* parent = element; parent; parent = parent->parentWidget())
            if (const auto* panel = dynamic_cast<const Ribbon::CRibbonPanel*>(parent))
                return panel->GetCaption();
        return QString();
    }

    // Every command item of a menu and its sub-menus: id and text.
    static std::vector<std::pair<int, QString>> Items(const QMenu* menu)
    {
        // The flattening is depth-first and in menu order. A sub-menu's own action is not listed,
        // only its items. For example, [A(1), separator, Sub[B(2)]] gives {(1, A), (2, B)}.
        // Actions without valid data are skipped as well as separators.
        std::vector<std::pair<int, QString>> items;
        for (QAction* action : menu->actions()) {
            if (action->menu()) {
                const auto inner = Items(action->menu());
                items.insert(items.end(), inner.begin(), inner.end());
            } else if (!action->isSeparator() && action->data().isValid()) {
                // The command id is the int stored in the action's data.
                items.emplace_back(action->data().toInt(), action->text());
            }
        }
        return items;
    }

    CKvHtmlEditorDoc m_document;
    std::unique_ptr<CMainFrame> m_frame;
};

// No two items of one menu share an access key, disabled ones included: the
// ribbon's menus and galleries and every context menu of the views; in the
// table menus T is Table Properties'.
TEST_F(RibbonTest, EveryMenuHasKeysOfItsOwn)
{
    // findChildren searches all descendants, so buttons inside panels and the quick access bar are
    // included. Only buttons that carry a menu count.
    std::vector<const QMenu*> menus;
    for (const QToolButton* button : Ribbon().GetBar()->findChildren<QToolButton*>())
        if (button->menu())
            menus.push_back(button->menu());
    // A manager of its own, wired to the frame's command table, builds the five view context
    // menus.
    CContextMenuManager contextMenus;
    contextMenus.SetCommands(&m_frame->Commands());
    for (int id : {Menu::PlainEdit, Menu::Picture, Menu::TableCell, Menu::Table, Menu::Hyperlink}) {
        const QMenu* menu = contextMenus.GetPopup(id);
        // A missing popup ends the test here, so the loop below never sees a null menu.
        ASSERT_NE(menu, nullptr) << id;
        menus.push_back(menu);
    }
    // There are five context menus plus at least six ribbon menus. This keeps the clash check from
    // passing on an empty or short list.
    EXPECT_GE(menus.size(), 11u);
    for (const QMenu* menu : menus)
        EXPECT_EQ(KvMenuMnemonicClashes(menu), QStringList()) << menu->title().toStdString();
    // Only the top-level items of the two table menus are checked. Any item whose access key is t,
    // compared in lower case, must be Table Properties.
    for (int id : {Menu::TableCell, Menu::Table}) {
        for (const QAction* action : contextMenus.GetPopup(id)->actions()) {
            if (KvMnemonicOf(action->text()) == QLatin1Char('t')) {
                EXPECT_EQ(action->data().toInt(), Cmd::TableProperties) << id << " " << action->text().toStdString();
            }
        }
    }
}

TEST_F(RibbonTest, EveryElementOfTheLayoutIsOnItsPanel)
{
    struct Element {
        const char* panel;
        int command;
        const char* text;  // the label, or the tooltip of a toolbar button
    };
    // Each row gives the panel, the command id and the expected tooltip. The font boxes expect an
    // empty tooltip.
    const Element elements[] = {
        {"View", 32791, "Html"},
        {"View", 103, "Plain text"},
        {"Clipboard", 104, "Paste"},
        {"Clipboard", 105, "Cut"},
        {"Clipboard", 106, "Copy"},
        {"Font", 108, ""},
        {"Font", 109, ""},
        {"Font", 33792, "Grow Font"},
        {"Font", 1004, "Shrink Font"},
        {"Font", 330, "Clear Formatting"},
        {"Font", 32786, "Bold"},
        {"Font", 32793, "Italic"},
        {"Font", 32799, "Underline"},
        {"Font", 32795, "Strikethrough"},
        {"Font", 32798, "Text Highlight Color"},
        {"Font", 32789, "Font Color"},
        {"Paragraph", 32918, "Bullets"},
        {"Paragraph", 32939, "Numbering"},
        {"Paragraph", 32920, "Decrease Indent"},
        {"Paragraph", 32926, "Increase Indent"},
        {"Paragraph", 32915, "Align Text Left"},
        {"Paragraph", 32919, "Center"},
        {"Paragraph", 32916, "Align Text Right"},
        {"Paragraph", 32927, "Justify"},
        {"Insert", 310, "Picture"},
        {"Insert", 110, "Table"},
        {"Insert", 111, "Hyperlink"},
        {"Insert", 112, "Horizontal line"},
        {"Insert", 114, "Special character"},
        {"Insert", 107, "Active Directory Field"},
        {"Insert", 1003, "Remove Text Tag"},
        {"Convert", 118, "Convert"},
    };
    std::vector<QString> captions;
    for (const Ribbon::CRibbonPanel* panel : Ribbon().GetPanels())
        captions.push_back(panel->GetCaption());
    // The panels must appear in exactly this order and number.
    EXPECT_EQ(captions, (std::vector<QString>{"View", "Clipboard", "Font", "Paragraph", "Insert", "Convert"}));
    for (const Element& element : elements) {
        // A failure is reported with the command id, and the ASSERT below stops the test at the
        // first element not found.
        SCOPED_TRACE(element.command);
        const QWidget* found = Ribbon().FindElement(element.command);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(PanelOf(found), element.panel);
        // The tooltip must match exactly, so the two font boxes must have none.
        EXPECT_EQ(found->toolTip(), element.text);
        // Only buttons with a visible label are compared. simplified() turns line breaks into
        // single spaces, so a two-line label "Plain\ntext" matches "Plain text".
        if (const auto* button = qobject_cast<const QToolButton*>(found); button && !button->text().isEmpty()) {
            EXPECT_EQ(button->text().simplified(), element.text);
        }
    }
    // This is the id of the bar itself, and the bar is installed as the frame's menu widget.
    EXPECT_EQ(KvControlId(Ribbon().GetBar()), 59398);
    EXPECT_EQ(m_frame->menuWidget(), Ribbon().GetBar());

    // The drop-down menus.
    const auto menuOf = [this](int command) { return qobject_cast<QToolButton*>(Ribbon().FindElement(command))->menu(); };
    using MenuItems = std::vector<std::pair<int, QString>>;
    // Each menu's items come flattened through Items, sub-menus included.
    EXPECT_EQ(Items(menuOf(32791)), (MenuItems{{32791, "&Designer"}, {32792, "&Source Code"}}));
    EXPECT_EQ(Items(menuOf(110)), (MenuItems{{110, "&Insert Table..."}}));
    EXPECT_EQ(Items(menuOf(118)),
              (MenuItems{{32853, "&Convert HTML to Plain Text"}, {32854, "Convert &Plain Text to HTML"}}));
    // The fields menu must hold commands 2000 to 2036 inclusive, 37 items, in that order, each
    // with the frame's placeholder text as its label.
    MenuItems fields;
    for (int id = 2000; id <= 2036; ++id)
        fields.emplace_back(id, CMainFrame::PlaceholderText(id));
    EXPECT_EQ(Items(menuOf(107)), fields);
    // In this mode pressing the button face runs the command itself, and only the arrow opens the
    // menu.
    EXPECT_EQ(qobject_cast<QToolButton*>(Ribbon().FindElement(32791))->popupMode(), QToolButton::MenuButtonPopup)
        << "the Html button itself shows the designer";

    // The font boxes.
    auto* face = qobject_cast<QFontComboBox*>(Ribbon().FindElement(108));
    // The cast yields null if the element is some other widget, and the ASSERT below stops the
    // test before either box is used.
    auto* size = qobject_cast<QComboBox*>(Ribbon().FindElement(109));
    ASSERT_TRUE(face && size);
    // These are the defaults of a fresh frame: face Verdana, and a fixed list of sizes 1 to 7 with
    // the second, "2", selected.
    EXPECT_EQ(face->currentText(), "Verdana");
    EXPECT_FALSE(size->isEditable());
    EXPECT_EQ(size->count(), 7);
    EXPECT_EQ(size->itemText(0), "1");
    EXPECT_EQ(size->itemText(6), "7");
    EXPECT_EQ(size->currentText(), "2");
}

TEST_F(RibbonTest, HiddenElementsAndTheQuickAccessToolBar)
{
    // Each hidden element is a QAction rather than a widget: its command and its text.
    const std::pair<int, const char*> hidden[] = {
        {110, "Insert Table"},
        {119, "Undo"},
        {120, "Redo"},
        {57603, "Save"},
        {32776, "Table Properties"},
        {32780, "Cell Properties"},
        {32885, "Insert Column to the Left"},
        {32886, "Insert Column to the Right"},
        {32887, "Insert Row Above"},
        {32888, "Insert Row Below"},
        {32889, "Delete Column"},
        {32890, "Delete Row"},
        {32892, "Delete Table"},
        {32899, "Insert Cell to the Right"},
        {32898, "Insert Cell to the Left"},
        {32895, "Delete Cell"},
        {32907, "Column Span"},
        {32908, "Row Span"},
        {32906, "Divide Cell"},
        {32853, "Convert HTML to Plain Text"},
        {32854, "Convert Plain Text to HTML"},
    };
    // The count must equal the table's 21 entries, so no hidden element is left out of the check.
    ASSERT_EQ(Ribbon().GetHiddenElements().size(), std::size(hidden));
    for (const auto& [command, label] : hidden) {
        SCOPED_TRACE(command);
        const QAction* action = Ribbon().FindHiddenElement(command);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), label);
        EXPECT_FALSE(action->icon().isNull());
    }
    std::vector<int> quickAccess;
    for (const QToolButton* button : Ribbon().GetQuickAccessToolBar()->findChildren<QToolButton*>())
        quickAccess.push_back(KvControlId(button));
    // The order is that of findChildren over the quick access bar: Save, Undo, Redo.
    EXPECT_EQ(quickAccess, (std::vector<int>{57603, 119, 120}));

    // Save is disabled until the document changes.
    m_frame->UpdateCommandUI();
    // Enabled states change only when UpdateCommandUI runs, so it is called before each check. An
    // unmodified document leaves Save disabled.
    EXPECT_FALSE(Ribbon().FindElement(57603)->isEnabled());
    m_document.SetModifiedFlag(true);
    m_frame->UpdateCommandUI();
    EXPECT_TRUE(Ribbon().FindElement(57603)->isEnabled());
}

TEST_F(RibbonTest, TableGalleryHighlightsTheBlockUpToTheCellUnderTheMouse)
{
    CRibbonTableButton& gallery = *Ribbon().GetTableGallery();
    ASSERT_NE(gallery.GetGrid(), nullptr);
    // The hit test and the layout must agree: the centre of icon 23's rectangle maps back to icon
    // 23.
    EXPECT_EQ(gallery.GetGrid()->IconAt(gallery.GetGrid()->IconRect(23).center()), 23);
    struct Case {
        int icon;
        int rows, columns;
        const char* caption;
    };
    // Icons are numbered row by row, six to a row. Icon 8 is row 8/6 = 1 and column 8%6 = 2,
    // giving 2 rows and 3 columns, with the caption columns first, "3x2". -1 means no highlight:
    // size 0 and the plain caption.
    const Case cases[] = {
        {8, 2, 3, "3x2 Table"},  // the third icon of the second row
        {0, 1, 1, "1x1 Table"},
        {5, 1, 6, "6x1 Table"},
        {18, 4, 1, "1x4 Table"},
        {23, 4, 6, "6x4 Table"},
        {-1, 0, 0, "Insert Table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        gallery.OnHighlight(c.icon);
        // The table size is read through a static, so it is state shared beyond this one gallery
        // instance.
        EXPECT_EQ(CRibbonTableButton::GetTableSize().rows, c.rows);
        EXPECT_EQ(CRibbonTableButton::GetTableSize().columns, c.columns);
        EXPECT_EQ(gallery.GetGroupCaption(), c.caption);
    }

    // Drawn: the block from the top-left corner to the highlighted cell has
    // two frames, the rest one frame in the border colour.
    gallery.OnHighlight(8);
    // One icon is drawn into a white 40x40 image at (10, 10, 18, 18). Pixel (11, 11) lies on the
    // outer of the two frames. Where only one frame is drawn, it stays white. The mask drops
    // alpha.
    const auto outerFrame = [&gallery](int icon) {
        QImage image(40, 40, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        gallery.OnDrawIcon(painter, icon, QRect(10, 10, 18, 18));
        painter.end();
        return image.pixel(11, 11) & 0xFFFFFF;  // the rectangle shrunk by 2, grown by 1
    };
    // With icon 8 highlighted, the block is rows 0 to 1 and columns 0 to 2, so icons 0, 2, 6 and 8
    // are inside it. Icons 3 (column 3), 9 (column 3), 12 (row 2) and 23 are outside.
    for (int icon : {0, 2, 6, 8})
        EXPECT_EQ(outerFrame(icon), 0xEF4810u) << icon;
    for (int icon : {3, 9, 12, 23})
        EXPECT_EQ(outerFrame(icon), 0xFFFFFFu) << icon;

    // Opening the gallery again: no highlighted block, the first caption.
    QMenu* popup = gallery.GetPopup();
    // Showing the popup clears the highlight left by OnHighlight(8) above.
    popup->popup(QPoint(0, 0));
    EXPECT_EQ(CRibbonTableButton::GetTableSize().rows, 0);
    EXPECT_EQ(gallery.GetGroupCaption(), "Insert Table");
    popup->close();
}

TEST_F(RibbonTest, ColourButtonsShowAndSendTheChosenColour)
{
    Ribbon::CRibbonColorButton& text = *Ribbon().GetTextColorButton();
    Ribbon::CRibbonColorButton& highlight = *Ribbon().GetHighlightColorButton();
    // A fresh frame starts with red text and a white highlight.
    EXPECT_EQ(text.GetColor(), 0xFF0000);
    EXPECT_EQ(highlight.GetColor(), 0xFFFFFF);
    EXPECT_EQ(text.GetPopup()->findChild<QGridLayout*>()->columnCount(), 7);
    // The More Colors button is found by its object name, and the highlight button has none. Its
    // No Color button is named "automatic".
    auto* more = text.GetPopup()->findChild<QToolButton*>("other");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "&More Colors...");
    EXPECT_EQ(more->toolTip(), "More Colors");
    EXPECT_EQ(highlight.GetPopup()->findChild<QToolButton*>("other"), nullptr);
    auto* none = highlight.GetPopup()->findChild<QToolButton*>("automatic");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->text(), "&No Color");
    const auto items = Items(highlight.GetPopup());
    // Besides the palette, the highlight menu holds one command item.
    EXPECT_EQ(items, (std::vector<std::pair<int, QString>>{{107, "&Stop Highlighting"}}));

    // Each choice shows the colour and sends the button's command with it.
    std::vector<int> sent;
    // Each handler records the button's colour at the moment its command runs. This shows the
    // colour is set before the command is sent.
    m_frame->Commands().Add(32789, [&] { sent.push_back(text.GetColor()); });
    m_frame->Commands().Add(32798, [&] { sent.push_back(highlight.GetColor()); });
    // Palette swatches are named by their colour as #rrggbb.
    text.GetPopup()->findChild<QToolButton*>("#00ff00")->click();
    // More Colors opens a colour dialog, which goes through the scripted UI's modal handler. The
    // handler picks 0x123456 and accepts it.
    KvTestUi().modalHandler = [](QDialog& dialog) {
        auto& colors = dynamic_cast<QColorDialog&>(dialog);
        colors.setCurrentColor(QColor(0x12, 0x34, 0x56));
        colors.accept();
    };
    more->click();
    none->click();
    // Clicking the text button's face resends its current colour, 0x123456, chosen in the dialog.
    text.click();
    // No Color shows a light grey box and chooses no colour at all.
    EXPECT_EQ(none->icon().pixmap(16, 16).toImage().pixel(8, 8) & 0xFFFFFF, 0xF0F0F0u);
    // In order: the swatch, the dialog, No Color on the highlight button as -1, and the face
    // click.
    EXPECT_EQ(sent, (std::vector<int>{0x00FF00, 0x123456, -1, 0x123456}));
    EXPECT_EQ(highlight.GetColor(), -1);
}

// Every item of the ribbon's menus and of the views' context menus has an
// access key; the fields' items are the placeholders themselves.
TEST_F(RibbonTest, EveryMenuItemHasAnAccessKey)
{
    // The fields menu is left out, since its items are placeholder texts.
    std::vector<const QMenu*> menus;
    for (const QToolButton* button : Ribbon().GetBar()->findChildren<QToolButton*>())
        if (button->menu() && KvControlId(button) != Cmd::PersonalisationFields)
            menus.push_back(button->menu());
    CContextMenuManager contextMenus;
    contextMenus.SetCommands(&m_frame->Commands());
    for (int id : {Menu::PlainEdit, Menu::Picture, Menu::TableCell, Menu::Table, Menu::Hyperlink})
        menus.push_back(contextMenus.GetPopup(id));
    // The menus are kept on a stack, and each sub-menu is pushed as it is found, so menus at every
    // depth are checked.
    while (!menus.empty()) {
        const QMenu* menu = menus.back();
        menus.pop_back();
        // This catches a context menu that GetPopup did not provide.
        ASSERT_NE(menu, nullptr);
        for (const QAction* action : menu->actions()) {
            // Widget actions, such as a colour palette, are skipped with separators, as they have
            // no item text to carry a key.
            if (action->isSeparator() || qobject_cast<const QWidgetAction*>(action))
                continue;
            EXPECT_FALSE(KvMnemonicOf(action->text()).isNull()) << action->text().toStdString();
            if (action->menu())
                menus.push_back(action->menu());
        }
    }
}

}  // namespace
