// The fixture of the property page tests: an engine that notes the pages'
// writes, the editor's strings, the scripted UI seam, and the sheets as the
// designer's commands build them.
#pragma once

#include <memory>

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>

#include "htmleditor/html/HtmlDocument.h"
#include "htmleditor/html/tests/EngineTest.h"
#include "htmleditor/ui/PropPageHyperlink.h"
#include "htmleditor/ui/PropPageHyperlinkColor.h"
#include "htmleditor/ui/PropPagePictureGeneral.h"
#include "htmleditor/ui/PropPagePictureProperties.h"
#include "htmleditor/ui/PropPageTableCellPropsP1.h"
#include "htmleditor/ui/PropPageTableCellPropsP2.h"
#include "htmleditor/ui/PropPageTableGeneral.h"
#include "htmleditor/ui/PropPageTableProperties.h"
#include "htmleditor/ui/PropSheetGeneral.h"
#include "htmleditor/ui/tests/RecordingEngine.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScriptedUi.h"

namespace UI::Testing {

using Sheet = std::unique_ptr<CPropSheetGeneral>;
using Writes = std::vector<std::string>;

// The error dialog as the pages showed it: caption and details.
struct ShownError {
    // Read from controls 1053 and 1055 of the dialog as it was about to be shown.
    QString caption;
    QString details;
};

// Builds the sheet with its caption and exactly two pages, page 0 and page 1 as the tests index
// them. Only the first page receives `extra`: the hyperlink text for pictures, the insert flag for
// tables. Both pages are created with the sheet as parent; the returned pointer owns the sheet.
template <typename P1, typename P2, typename Element, typename... Extra>
Sheet MakeSheet(const char* caption, const Element& element, Extra... extra)
{
    auto sheet = std::make_unique<CPropSheetGeneral>(QString::fromUtf8(caption));
    sheet->AddPage(new P1(sheet.get(), element, extra...));
    sheet->AddPage(new P2(sheet.get(), element));
    return sheet;
}

inline Sheet HyperlinkSheet(const Html::CHtmlAnchor& anchor)
{
    return MakeSheet<CPropPageHyperlink, CPropPageHyperlinkColor>("Hyperlink Properties", anchor);
}
// The hyperlink passed to the general page; the default is an empty string.
inline Sheet PictureSheet(const Html::CHtmlImage& image, const char* hyperlink = "")
{
    return MakeSheet<CPropPagePictureGeneral, CPropPagePictureProperties>("Picture Properties", image,
                                                                          CStringA(hyperlink));
}
// `insert` chooses the caption and reaches the general page, which then enables the size controls.
inline Sheet TableSheet(const Html::CHtmlTable& table, bool insert = false)
{
    return MakeSheet<CPropPageTableGeneral, CPropPageTableProperties>(insert ? "Insert Table" : "Table", table,
                                                                      insert);
}
inline Sheet CellSheet(const Html::CHtmlTableCell& cell)
{
    return MakeSheet<CPropPageTableCellPropsP1, CPropPageTableCellPropsP2>("Table Cell", cell);
}

template <typename Factory>
class PageTest : public Html::Testing::EngineTest<Factory> {
protected:
    void SetUp() override
    {
        // Base setup first, so Engine() exists before anything here uses it.
        Html::Testing::EngineTest<Factory>::SetUp();
        KvResourceStore::Instance().SetBuiltInRoot(kEditorPackRoot);
        KvTestUi().Reset();
        // The scripted UI is reset before it is installed, and the previous one is kept for
        // TearDown to put back.
        m_previousUi = SetKvUi(&KvTestUi());
        InstallKvMessageBoxHook();
        // Modal dialogs are recorded into m_errors instead of being run, so a test never blocks on
        // one.
        KvTestUi().modalHandler = [this](QDialog& dialog) {
            m_errors.push_back({KvFindControl<QWidget>(&dialog, 1053)->property("text").toString(),
                                KvFindControl<QWidget>(&dialog, 1055)->property("plainText").toString()});
        };
        Log().writes.clear();
        Log().failingAttribute.clear();
    }
    void TearDown() override { SetKvUi(m_previousUi); }

    // A reference dynamic_cast throws std::bad_cast if the engine does not also record writes.
    EngineWrites& Log() { return dynamic_cast<EngineWrites&>(this->Engine()); }
    const std::vector<ShownError>& Errors() const { return m_errors; }

    // Opens the sheet as its command would, without a modal loop; `tab`
    // shows that page too.
    static void Open(KvPropSheet& sheet, int tab = 0)
    {
        sheet.show();
        // The sheet's first QTabBar is used to switch to `tab`.
        sheet.findChild<QTabBar*>()->setCurrentIndex(tab);
    }
    // OK; true when the sheet closed.
    static bool PressOk(KvPropSheet& sheet)
    {
        sheet.item<QPushButton>(IDOK)->click();
        // A refused sheet stays visible after the click, so false means a page rejected its input.
        return !sheet.isVisible();
    }
    static KvPropPage* Page(KvPropSheet& sheet, int index) { return sheet.GetPage(index); }
    static QString Text(KvPropSheet& sheet, int page, int id)
    {
        // Reads the "text" property of any widget; a widget without one yields an empty string.
        return KvFindControl<QWidget>(Page(sheet, page), id)->property("text").toString();
    }
    static void SetText(KvPropSheet& sheet, int page, int id, const char* text)
    {
        KvFindControl<QLineEdit>(Page(sheet, page), id)->setText(QString::fromUtf8(text));
    }
    // The message boxes shown so far, their texts.
    static std::vector<QString> Boxes()
    {
        // Holds every box since the last clear, which is done at SetUp or explicitly by a test.
        std::vector<QString> texts;
        for (const KvRecordedBox& box : KvTestUi().boxes)
            texts.push_back(box.text);
        return texts;
    }

    // Starts empty in each test, because Google Test makes a new fixture object per test.
    std::vector<ShownError> m_errors;
    KvUiServices* m_previousUi = nullptr;
};

}  // namespace UI::Testing
