/*
 * Builds the editor's ribbon as a Qt widget tree. Create makes the bar, the hidden actions, the
 * quick-access toolbar and the Home tab, then hooks the popups and font boxes so the keys go back
 * to the page. Each panel builder goes through AddPanel, which parents the panel to m_strip;
 * BuildCategory then lays the panels side by side in a strip that scrolls sideways. ToolbarRows
 * turns a toolbar resource into two rows of buttons and creates the two colour buttons, which
 * BuildFontPanel configures afterwards. The IFontControls methods read and set the font boxes and
 * colour buttons; while a control is absent, each one does nothing or returns an empty string or
 * -1.
 */
#include "htmleditor/ribbon/CRibbonContainer.h"

#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QAbstractItemView>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <tuple>

#include "htmleditor/CMainFrame.h"
#include "htmleditor/CommandIds.h"
#include "htmleditor/ribbon/CRibbonColorButton.h"
#include "htmleditor/ribbon/CRibbonPanel.h"
#include "htmleditor/ribbon/CRibbonTableButton.h"
#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvImageStrip.h"
#include "libraries/kvui/KvMenu.h"
#include "libraries/kvui/KvMnemonics.h"
#include "libraries/kvui/KvResourceStore.h"

namespace Ribbon {

namespace {

// Pictures: the large and small images of the category, the two toolbars.
constexpr int kLargeImages = 318;
constexpr int kSmallImages = 319;
constexpr int kFontToolbar = 125;
constexpr int kParagraphToolbar = 150;
// Drop-down menus.
constexpr int kViewMenu = 320;
constexpr int kFieldsMenu = 316;
constexpr int kConvertMenu = 333;
// Both toolbars break into their second row at this position.
constexpr int kToolbarRowBreak = 4;
constexpr int kFontBoxWidth = 150;

constexpr const char* kStartFont = "Verdana";
// Must be one of the size box's texts "1" to "7", because SelectFontSize ignores any other text.
constexpr const char* kStartSize = "2";
constexpr int kStartTextColor = 0xFF0000;
constexpr int kStartHighlightColor = 0xFFFFFF;
// The box drawn in the highlight palette's No Color entry.
constexpr int kNoHighlightSwatch = 0xF0F0F0;
// Palette boxes at 96 dots per inch, and the text colours' columns.
constexpr int kTextColorBox = 17;
constexpr int kHighlightColorBox = 26;
constexpr int kPaletteColumns = 7;

// Tooltip text for a toolbar button. A command missing from this list gets an empty tooltip.
const char* ToolbarButtonName(int command)
{
    switch (command) {
    case Cmd::GrowFont: return "Grow Font";
    case Cmd::ShrinkFont: return "Shrink Font";
    case Cmd::ClearFormatting: return "Clear Formatting";
    case Cmd::Bold: return "Bold";
    case Cmd::Italic: return "Italic";
    case Cmd::Underline: return "Underline";
    case Cmd::Strikethrough: return "Strikethrough";
    case Cmd::HighlightColor: return "Text Highlight Color";
    case Cmd::FontColor: return "Font Color";
    case Cmd::Bullets: return "Bullets";
    case Cmd::Numbering: return "Numbering";
    case Cmd::DecreaseIndent: return "Decrease Indent";
    case Cmd::IncreaseIndent: return "Increase Indent";
    case Cmd::AlignLeft: return "Align Text Left";
    case Cmd::Center: return "Center";
    case Cmd::AlignRight: return "Align Text Right";
    case Cmd::Justify: return "Justify";
    default: return "";
    }
}

std::vector<QPixmap> Strip(int bitmapId, int side)
{
    return KvCutStrip(KvResourceStore::Instance().Bitmap(bitmapId), QSize(side, side), std::nullopt);
}

// A negative or out-of-range index gives a null pixmap, so a strip with too few pictures leaves a
// button blank instead of failing.
QPixmap Image(const std::vector<QPixmap>& strip, int index)
{
    return index >= 0 && static_cast<size_t>(index) < strip.size() ? strip[static_cast<size_t>(index)] : QPixmap();
}

// The panels side by side, scrolled sideways when the window is narrower;
// the room of the scroll bar is kept below them, so that the ribbon's height
// never changes with the window's width.
class PanelStrip : public QScrollArea {
public:
    explicit PanelStrip(QWidget* panels)
    {
        // Fixing the panels' height stops setWidgetResizable from stretching them vertically; only
        // their width follows the viewport.
        panels->setFixedHeight(panels->sizeHint().height());
        setWidget(panels);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        // A click on a caption, a gap or a greyed button leaves the keys
        // where they were; the panels scroll with the mouse.
        setFocusPolicy(Qt::NoFocus);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The scroll bar's height is always reserved, so when the bar appears in a narrow window
        // the panels lose no height.
        setFixedHeight(panels->sizeHint().height() + horizontalScrollBar()->sizeHint().height());
    }
    // Asks for the panels' full width at the fixed height, so a layout with enough room shows
    // every panel without scrolling.
    QSize sizeHint() const override { return {widget()->sizeHint().width(), height()}; }
};

// Whenever a popup of the ribbon closes (an item chosen, Escape, a click
// elsewhere) the keys go back to the page, once Qt has given the focus back
// to whatever had it before the popup.
class FocusBackOnClose : public QObject {
public:
    explicit FocusBackOnClose(CMainFrame& frame) : QObject(&frame), m_frame(frame) {}
    void Watch(QWidget* popup)
    {
        // Buttons without a menu pass null here, and nothing is watched.
        if (popup)
            popup->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A zero-delay timer runs the call only when the event loop turns again, after this Hide
        // has been handled. The event itself is passed on, not eaten.
        if (event->type() == QEvent::Hide)
            QTimer::singleShot(0, &m_frame, [frame = &m_frame] { frame->ReturnFocusToView(); });
        return QObject::eventFilter(watched, event);
    }

private:
    CMainFrame& m_frame;
};

// Escape in the font face or size box, its list closed, puts back the value
// it showed and gives the keys back to the page, as a closed list does.
class EscapeBackToPage : public QObject {
public:
    // Parented to the box, so it is deleted with the box. An editable box's key presses reach its
    // line edit, which is why the line edit gets a filter too; the size box has no line edit.
    EscapeBackToPage(CMainFrame& frame, QComboBox& box) : QObject(&box), m_frame(frame), m_box(box)
    {
        box.installEventFilter(this);
        if (box.lineEdit())
            box.lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // While the list is open, Escape is left to Qt, which closes the list.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            !m_box.view()->isVisible()) {
            if (m_box.lineEdit())
                m_box.lineEdit()->setText(m_box.itemText(m_box.currentIndex()));
            m_frame.ReturnFocusToView();
            // Eaten, so the box itself never sees this Escape.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CMainFrame& m_frame;
    QComboBox& m_box;
};

// The selectors use object names: the bar, its tab pane, the scroll strip together with its
// viewport and the panels widget, each panel, and each panel caption.
const char* kStyleSheet =
    "#kvRibbon { background: #DFE9F5; }"
    "#kvRibbon QTabWidget::pane { border: 1px solid #A9BFD6; background: #EEF3FA; }"
    "#kvRibbonStrip, #kvRibbonStrip > QWidget > QWidget { background: #EEF3FA; }"
    "#kvRibbonPanel { border: 1px solid #C5D2DF; border-radius: 3px; background: #F7F9FC; }"
    "#kvRibbonPanelCaption { color: #3E5A7A; }";

}  // namespace

void CRibbonContainer::Create(CMainFrame& frame)
{
    m_commands = &frame.Commands();
    m_bar = new QWidget(&frame);
    m_bar->setStyleSheet(QString::fromLatin1(kStyleSheet));
    KvSetControlId(m_bar, kRibbonBarId);
    m_bar->setObjectName(QStringLiteral("kvRibbon"));  // for its style; the id stays a property
    auto* layout = new QVBoxLayout(m_bar);
    layout->setContentsMargins(2, 1, 2, 2);
    layout->setSpacing(1);
    // Must come before the quick-access toolbar, whose buttons take their actions from m_hidden
    // through FindHiddenElement.
    BuildHiddenElements();
    BuildQuickAccessToolBar();
    layout->addWidget(m_quickAccess, 0, Qt::AlignLeft);
    auto* category = new QTabWidget(m_bar);
    category->addTab(BuildCategory(), QStringLiteral("Home"));
    layout->addWidget(category);
    // Placed after the bar is fully built, because findChildren finds only the buttons and
    // drop-down menus that exist at this point. The frame owns the object.
    auto* focusBack = new FocusBackOnClose(frame);
    for (QToolButton* button : m_bar->findChildren<QToolButton*>())
        focusBack->Watch(button->menu());
    // The cast gives the initializer list a single element type. A box's list popup is the window
    // of its view, and it is watched the same way as a menu.
    for (QComboBox* list : {static_cast<QComboBox*>(m_fontBox), m_sizeBox}) {
        focusBack->Watch(list->view()->window());
        new EscapeBackToPage(frame, *list);
    }
    // Either button is null when the font toolbar resource lacks its command.
    for (CRibbonColorButton* colors : {m_textColor, m_highlightColor})
        if (colors)
            colors->SetKeysElsewhere([&frame](const QKeyEvent& key) { frame.PassKeyToView(key); });
    frame.SetRibbon(m_bar, this);
}

QWidget* CRibbonContainer::BuildCategory()
{
    auto* panels = new QWidget();
    auto* row = new QHBoxLayout(panels);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(3);
    // Must be set before the panel builders run, because AddPanel parents each new panel to
    // m_strip.
    m_strip = panels;
    BuildViewPanel();
    BuildClipboardPanel();
    BuildFontPanel();
    BuildParagraphPanel();
    BuildInsertPanel();
    BuildConvertPanel();
    for (CRibbonPanel* panel : m_panels)
        row->addWidget(panel);
    // The stretch keeps the panels packed at the left when the strip is wider than they are.
    row->addStretch(1);
    auto* strip = new PanelStrip(panels);
    strip->setObjectName(QStringLiteral("kvRibbonStrip"));
    return strip;
}

void CRibbonContainer::Bind(QToolButton* button, int command)
{
    KvSetControlId(button, command);
    m_commands->Bind(button, command);
}

CRibbonPanel* CRibbonContainer::AddPanel(const QString& caption)
{
    m_panels.push_back(new CRibbonPanel(caption, m_strip));
    return m_panels.back();
}

QMenu* CRibbonContainer::LoadMenu(int menuId)
{
    // The menu lives as long as the ribbon.
    auto* menu = new KvMenu(nullptr, 0, m_commands);
    menu->setParent(m_bar);
    menu->SetResourceIds(menuId, 0);
    menu->Load();
    // The caller gets the resource's first submenu, not the top-level menu.
    return menu->GetSubMenu(0);
}

void CRibbonContainer::BuildViewPanel()
{
    const std::vector<QPixmap> large = Strip(kLargeImages, 32);
    CRibbonPanel* panel = AddPanel(QStringLiteral("View"));
    QToolButton* html = panel->AddLargeButton(QStringLiteral("Html"), Image(large, 0));
    // MenuButtonPopup: the button's body runs ViewDesigner and its arrow opens the view menu.
    CRibbonPanel::SetDropDown(html, LoadMenu(kViewMenu), QToolButton::MenuButtonPopup);
    Bind(html, Cmd::ViewDesigner);
    Bind(panel->AddLargeButton(QStringLiteral("Plain text"), Image(large, 1)), Cmd::ViewPlainText);
}

void CRibbonContainer::BuildClipboardPanel()
{
    const std::vector<QPixmap> large = Strip(kLargeImages, 32);
    const std::vector<QPixmap> small = Strip(kSmallImages, 16);
    CRibbonPanel* panel = AddPanel(QStringLiteral("Clipboard"));
    Bind(panel->AddLargeButton(QStringLiteral("Paste"), Image(large, 4)), Cmd::Paste);
    Bind(panel->AddSmallButton(QStringLiteral("Cut"), Image(small, 0)), Cmd::Cut);
    Bind(panel->AddSmallButton(QStringLiteral("Copy"), Image(small, 1)), Cmd::Copy);
}

std::vector<QWidget*> CRibbonContainer::ToolbarRows(int toolbarId, int bitmapId, int rowBreak,
                                                     const std::vector<QWidget*>& lead)
{
    const std::optional<KvToolbarSpec> spec = KvResourceStore::Instance().Toolbar(toolbarId);
    const std::vector<QPixmap> images = Strip(bitmapId, 16);
    // There are always two rows, even when the resource is missing or every button falls before
    // rowBreak.
    std::vector<QWidget*> rows{new QWidget(), new QWidget()};
    std::vector<QHBoxLayout*> layouts;
    for (QWidget* row : rows) {
        layouts.push_back(new QHBoxLayout(row));
        layouts.back()->setContentsMargins(0, 0, 0, 0);
        layouts.back()->setSpacing(1);
    }
    for (QWidget* widget : lead)
        layouts[0]->addWidget(widget);
    // Counts buttons only, so the bitmap holds one picture per button in resource order and
    // separators take none.
    size_t image = 0;
    const std::vector<int> items = spec ? spec->items : std::vector<int>();
    for (size_t position = 0; position < items.size(); ++position) {
        // rowBreak counts separators too. Example with items Bold, Italic, 0, Underline, 0, Center
        // and rowBreak 4: positions 0 to 3 go to the first row, with a line at position 2. The 0
        // at position 4 is the break itself and draws nothing. Center starts the second row.
        QHBoxLayout* layout = layouts[position < static_cast<size_t>(rowBreak) ? 0 : 1];
        const int command = items[position];
        if (command == 0) {
            if (position != static_cast<size_t>(rowBreak)) {
                auto* line = new QFrame();
                line->setFrameShape(QFrame::VLine);
                line->setFrameShadow(QFrame::Sunken);
                layout->addWidget(line);
            }
            continue;
        }
        const QPixmap glyph = Image(images, static_cast<int>(image++));
        const QString name = QString::fromLatin1(ToolbarButtonName(command));
        QToolButton* button = nullptr;
        // The colour buttons receive the command and the table themselves instead of going through
        // Bind. Their pointers are kept so BuildFontPanel and Create can configure them.
        if (command == Cmd::FontColor || command == Cmd::HighlightColor) {
            const bool text = command == Cmd::FontColor;
            auto* colors = new CRibbonColorButton(command, m_commands, glyph, text ? kTextColorBox : kHighlightColorBox,
                                                  kPaletteColumns);
            (text ? m_textColor : m_highlightColor) = colors;
            button = colors;
        } else {
            button = new QToolButton();
            button->setIcon(QIcon(glyph));
            button->setAutoRaise(true);
            m_commands->Bind(button, command);
        }
        button->setToolTip(name);
        button->setIconSize(QSize(16, 16));
        // Every button gets the command's id here, the colour buttons included.
        KvSetControlId(button, command);
        layout->addWidget(button);
    }
    for (QHBoxLayout* layout : layouts)
        layout->addStretch(1);
    return rows;
}

void CRibbonContainer::BuildFontPanel()
{
    CRibbonPanel* panel = AddPanel(QStringLiteral("Font"));
    m_fontBox = new QFontComboBox();
    m_fontBox->setFontFilters(QFontComboBox::AllFonts);
    // NoInsert: a typed face can be sent, but it is never added to the list.
    m_fontBox->setInsertPolicy(QComboBox::NoInsert);
    m_fontBox->setFixedWidth(kFontBoxWidth);
    KvSetControlId(m_fontBox, Cmd::FontName);
    m_commands->Track(m_fontBox, Cmd::FontName);
    QObject::connect(m_fontBox, &QComboBox::activated, m_bar, [this] { m_commands->Execute(Cmd::FontName); });
    // A face typed by hand (mail goes to machines with other fonts);
    // one of the list comes through `activated`.
    QObject::connect(m_fontBox->lineEdit(), &QLineEdit::returnPressed, m_bar, [this] {
        // MatchFixedString ignores case, so typing "verdana" matches "Verdana". That case is left
        // to `activated`, and FontName runs only once.
        if (m_fontBox->findText(m_fontBox->currentText(), Qt::MatchFixedString) < 0)
            m_commands->Execute(Cmd::FontName);
    });
    // m_fontBox has to be assigned first, since SelectFontName does nothing while it is null.
    SelectFontName(QString::fromLatin1(kStartFont));

    m_sizeBox = new QComboBox();
    for (int size = 1; size <= 7; ++size)
        m_sizeBox->addItem(QString::number(size));
    KvSetControlId(m_sizeBox, Cmd::FontSize);
    m_commands->Track(m_sizeBox, Cmd::FontSize);
    QObject::connect(m_sizeBox, &QComboBox::activated, m_bar, [this] { m_commands->Execute(Cmd::FontSize); });
    SelectFontSize(QString::fromLatin1(kStartSize));

    panel->AddRows(ToolbarRows(kFontToolbar, kFontToolbar, kToolbarRowBreak, {m_fontBox, m_sizeBox}));
    // The colour buttons exist only after ToolbarRows, and only if the resource lists their
    // commands, so configuring them comes here and is guarded.
    if (m_textColor) {
        m_textColor->EnableOtherButton(QStringLiteral("&More Colors..."), QStringLiteral("More Colors"));
        m_textColor->SetColor(kStartTextColor);
    }
    if (m_highlightColor) {
        // The item sends 107, the fields button's id: that button only opens
        // its menu. Both the item and No Color take the highlight away.
        m_highlightColor->AddSubItem(Cmd::PersonalisationFields, QStringLiteral("&Stop Highlighting"));
        m_highlightColor->EnableAutomaticButton(QStringLiteral("&No Color"), kNoHighlightSwatch);
        m_highlightColor->SetColor(kStartHighlightColor);
    }
}

void CRibbonContainer::BuildParagraphPanel()
{
    AddPanel(QStringLiteral("Paragraph"))
        ->AddRows(ToolbarRows(kParagraphToolbar, kParagraphToolbar, kToolbarRowBreak, {}));
}

void CRibbonContainer::BuildInsertPanel()
{
    const std::vector<QPixmap> large = Strip(kLargeImages, 32);
    const std::vector<QPixmap> small = Strip(kSmallImages, 16);
    CRibbonPanel* panel = AddPanel(QStringLiteral("Insert"));
    Bind(panel->AddLargeButton(QStringLiteral("Picture"), Image(large, 5)), Cmd::InsertPicture);
    m_tableGallery = new CRibbonTableButton(m_commands);
    panel->AddLargeButton(QStringLiteral("Table"), Image(large, 6), m_tableGallery);
    // InstantPopup: a click anywhere on the button opens the gallery.
    CRibbonPanel::SetDropDown(m_tableGallery, m_tableGallery->GetPopup(), QToolButton::InstantPopup);
    KvSetControlId(m_tableGallery, Cmd::InsertTable);
    m_commands->Track(m_tableGallery, Cmd::InsertTable);
    Bind(panel->AddSmallButton(QStringLiteral("Hyperlink"), Image(small, 2)), Cmd::InsertHyperlink);
    Bind(panel->AddSmallButton(QStringLiteral("Horizontal line"), Image(small, 3)), Cmd::HorizontalLine);
    Bind(panel->AddSmallButton(QStringLiteral("Special character"), Image(small, 6)), Cmd::SpecialCharacter);
    panel->AddSeparator();
    QToolButton* fields = panel->AddLargeButton(QStringLiteral("Active Directory Field"), Image(large, 7));
    CRibbonPanel::SetDropDown(fields, LoadMenu(kFieldsMenu), QToolButton::InstantPopup);
    KvSetControlId(fields, Cmd::PersonalisationFields);
    m_commands->Track(fields, Cmd::PersonalisationFields);
    Bind(panel->AddLargeButton(QStringLiteral("Remove Text Tag"), Image(large, 9)), Cmd::RemoveTextTag);
}

void CRibbonContainer::BuildConvertPanel()
{
    const std::vector<QPixmap> large = Strip(kLargeImages, 32);
    QToolButton* convert = AddPanel(QStringLiteral("Convert"))->AddLargeButton(QStringLiteral("Convert"), Image(large, 10));
    QMenu* conversions = LoadMenu(kConvertMenu);
    // Its items come without keys.
    KvGiveMenuMnemonics(conversions);
    CRibbonPanel::SetDropDown(convert, conversions, QToolButton::InstantPopup);
    // The button gets an id but is neither bound nor tracked; a click only opens the conversions
    // menu.
    KvSetControlId(convert, Cmd::Convert);
}

void CRibbonContainer::BuildHiddenElements()
{
    const std::vector<QPixmap> small = Strip(kSmallImages, 16);
    // Each entry holds a command, a label, and an index into the small-image strip.
    const std::tuple<int, const char*, int> elements[] = {
        {Cmd::InsertTable, "Insert Table", 5},
        {Cmd::Undo, "Undo", 8},
        {Cmd::Redo, "Redo", 9},
        {Cmd::Save, "Save", 10},
        {Cmd::TableProperties, "Table Properties", 11},
        {Cmd::CellProperties, "Cell Properties", 12},
        {Cmd::InsertColumnLeft, "Insert Column to the Left", 13},
        {Cmd::InsertColumnRight, "Insert Column to the Right", 14},
        {Cmd::InsertRowAbove, "Insert Row Above", 15},
        {Cmd::InsertRowBelow, "Insert Row Below", 16},
        {Cmd::DeleteColumn, "Delete Column", 17},
        {Cmd::DeleteRow, "Delete Row", 18},
        {Cmd::DeleteTable, "Delete Table", 19},
        {Cmd::InsertCellRight, "Insert Cell to the Right", 20},
        {Cmd::InsertCellLeft, "Insert Cell to the Left", 21},
        {Cmd::DeleteCell, "Delete Cell", 22},
        {Cmd::ColumnSpan, "Column Span", 23},
        {Cmd::RowSpan, "Row Span", 24},
        {Cmd::DivideCell, "Divide Cell", 25},
        {Cmd::ConvertHtmlToText, "Convert HTML to Plain Text", 26},
        {Cmd::ConvertTextToHtml, "Convert Plain Text to HTML", 27},
    };
    for (const auto& [command, label, image] : elements) {
        // Parented to the bar but put in no layout, so an action appears only where a button takes
        // it as its action.
        auto* action = new QAction(QIcon(Image(small, image)), QString::fromLatin1(label), m_bar);
        m_commands->Bind(action, command);
        m_hidden.push_back(action);
    }
}

void CRibbonContainer::BuildQuickAccessToolBar()
{
    m_quickAccess = new QWidget(m_bar);
    m_quickAccess->setObjectName(QStringLiteral("kvQuickAccess"));
    auto* layout = new QHBoxLayout(m_quickAccess);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int command : {Cmd::Save, Cmd::Undo, Cmd::Redo}) {
        auto* button = new QToolButton(m_quickAccess);
        // Save, Undo and Redo all appear in m_hidden, so each button gets an action.
        button->setDefaultAction(FindHiddenElement(command));
        button->setAutoRaise(true);
        button->setIconSize(QSize(16, 16));
        KvSetControlId(button, command);
        layout->addWidget(button);
    }
}

QAction* CRibbonContainer::FindHiddenElement(int command) const
{
    // Returns the first action whose data reads as `command`, or null if none matches.
    for (QAction* action : m_hidden)
        if (action->data().toInt() == command)
            return action;
    return nullptr;
}

QWidget* CRibbonContainer::FindElement(int command) const
{
    // Null before Create.
    return m_bar ? KvFindControl<QWidget>(m_bar, command) : nullptr;
}

QString CRibbonContainer::GetFontName() const { return m_fontBox ? m_fontBox->currentText().trimmed() : QString(); }

void CRibbonContainer::SelectFontName(const QString& name)
{
    if (!m_fontBox)
        return;
    // Tries an exact match first, ignoring case, then a prefix match. For example, "Verd" selects
    // the first face starting with "Verd", and an unknown name is shown as typed text.
    int index = m_fontBox->findText(name, Qt::MatchFixedString);
    if (index < 0)
        index = m_fontBox->findText(name, Qt::MatchStartsWith);
    if (index >= 0)
        m_fontBox->setCurrentIndex(index);
    else
        m_fontBox->setEditText(name);  // a face this machine lacks
}

QString CRibbonContainer::GetFontSizeText() const { return m_sizeBox ? m_sizeBox->currentText() : QString(); }

void CRibbonContainer::SelectFontSize(const QString& text)
{
    // Only an exact text counts; an unknown size leaves the shown size unchanged.
    const int index = m_sizeBox ? m_sizeBox->findText(text) : -1;
    if (index >= 0)
        m_sizeBox->setCurrentIndex(index);
}

// Returns -1, the value for no colour, when the button was never built.
int CRibbonContainer::GetTextColor() const { return m_textColor ? m_textColor->GetColor() : -1; }

void CRibbonContainer::SetTextColor(int color)
{
    if (m_textColor)
        m_textColor->SetColor(color);
}

int CRibbonContainer::GetHighlightColor() const { return m_highlightColor ? m_highlightColor->GetColor() : -1; }

void CRibbonContainer::SetHighlightColor(int color)
{
    if (m_highlightColor)
        m_highlightColor->SetColor(color);
}

}  // namespace Ribbon
