// The editor's ribbon: one category "Home" of labelled panels (view,
// clipboard, font, paragraph, insert, convert) and a quick-access toolbar
// with Save, Undo and Redo. Every element runs its command through the main
// window's command table, which also enables it and sets its check mark.
// The font face, size and colour controls are the window's font controls.
#pragma once

#include <QString>
#include <vector>

#include "htmleditor/ribbon/RibbonFontControls.h"

class CMainFrame;
class KvCommandTable;
class QAction;
class QComboBox;
class QFontComboBox;
class QMenu;
class QToolButton;
class QWidget;

namespace Ribbon {

class CRibbonColorButton;
class CRibbonPanel;
class CRibbonTableButton;

class CRibbonContainer : public IFontControls {
public:
    // The id of the ribbon bar.
    static constexpr int kRibbonBarId = 59398;

    CRibbonContainer() = default;
    virtual ~CRibbonContainer() = default;
    CRibbonContainer(const CRibbonContainer&) = delete;
    CRibbonContainer& operator=(const CRibbonContainer&) = delete;

    // Builds the ribbon and sets it across the top of the frame.
    void Create(CMainFrame& frame);

    QWidget* GetBar() const { return m_bar; }
    // The element of a command on a panel or the quick-access toolbar;
    // null when the command has none.
    QWidget* FindElement(int command) const;
    // The elements of the category that are on no panel, offered for the
    // quick-access toolbar.
    const std::vector<QAction*>& GetHiddenElements() const { return m_hidden; }
    QAction* FindHiddenElement(int command) const;
    const std::vector<CRibbonPanel*>& GetPanels() const { return m_panels; }
    QWidget* GetQuickAccessToolBar() const { return m_quickAccess; }
    CRibbonTableButton* GetTableGallery() const { return m_tableGallery; }
    CRibbonColorButton* GetTextColorButton() const { return m_textColor; }
    CRibbonColorButton* GetHighlightColorButton() const { return m_highlightColor; }

    // IFontControls
    QString GetFontName() const override;
    void SelectFontName(const QString& name) override;
    QString GetFontSizeText() const override;
    void SelectFontSize(const QString& text) override;
    int GetTextColor() const override;
    void SetTextColor(int color) override;
    int GetHighlightColor() const override;
    void SetHighlightColor(int color) override;

private:
    // The button runs the command and carries its id.
    void Bind(QToolButton* button, int command);
    CRibbonPanel* AddPanel(const QString& caption);
    QMenu* LoadMenu(int menuId);
    QWidget* BuildCategory();
    void BuildViewPanel();
    void BuildClipboardPanel();
    void BuildFontPanel();
    void BuildParagraphPanel();
    void BuildInsertPanel();
    void BuildConvertPanel();
    void BuildHiddenElements();
    void BuildQuickAccessToolBar();
    // The buttons of a toolbar resource in two rows, the second starting
    // at position `rowBreak`; the first row may start with `lead`.
    std::vector<QWidget*> ToolbarRows(int toolbarId, int bitmapId, int rowBreak, const std::vector<QWidget*>& lead);

    KvCommandTable* m_commands = nullptr;
    QWidget* m_bar = nullptr;
    QWidget* m_strip = nullptr;
    QWidget* m_quickAccess = nullptr;
    std::vector<CRibbonPanel*> m_panels;
    std::vector<QAction*> m_hidden;
    QFontComboBox* m_fontBox = nullptr;
    QComboBox* m_sizeBox = nullptr;
    CRibbonColorButton* m_textColor = nullptr;
    CRibbonColorButton* m_highlightColor = nullptr;
    CRibbonTableButton* m_tableGallery = nullptr;
};

}  // namespace Ribbon
