/*
 * Implements the rule wizard test helpers. Open builds a CPropSheetRule on the fixture's rule,
 * shows it and makes it the active wizard. Press, IsButtonUsable, GoToPage and ThePage then drive
 * whichever wizard m_active points at, so Open, or a modal handler setting m_active, must come
 * first. WriteFile and PathOf write into and name files of the folder FolderPath gives, returned
 * as ANSI paths. The free functions build filter collections and template bytes, answer the object
 * picker and read an area's rows.
 */
#include "admin/rulesheet/tests/RuleSheetTestSupport.h"

#include <QFile>
#include <QPushButton>

#include "admin/rulesheet/CDlgUsersSelectionArea.h"
#include "admin/userfilters/tests/PickerTestSupport.h"
#include "libraries/kvui/KvListCtrl.h"
#include "libraries/kvui/KvQtText.h"

CPropSheetRule& RuleSheetTest::Open(unsigned mode)
{
    // Assigning a new sheet destroys any wizard opened before, so m_active is reset to the new one
    // and never keeps pointing at the old sheet.
    m_sheet = std::make_unique<CPropSheetRule>(m_rule.Get(), mode);
    m_active = m_sheet.get();
    m_sheet->show();
    return *m_sheet;
}

void RuleSheetTest::Press(int button) const
{
    auto* pressed = m_active->item<QPushButton>(button);
    // A hidden or disabled button fails with its id instead of being clicked; the assertion
    // returns from Press only, and the calling test goes on.
    ASSERT_TRUE(pressed && pressed->isVisible() && pressed->isEnabled()) << button;
    pressed->click();
}

bool RuleSheetTest::IsButtonUsable(int button) const
{
    const auto* found = m_active->item<QPushButton>(button);
    return found && found->isVisible() && found->isEnabled();
}

void RuleSheetTest::GoToPage(int index) const
{
    // Stops once the active index reaches or passes `index`; the check after each Next ends the
    // loop when a page refuses to advance, which would otherwise repeat forever.
    while (m_active->GetActiveIndex() < index) {
        const int before = m_active->GetActiveIndex();
        Press(ID_WIZNEXT);
        ASSERT_NE(m_active->GetActiveIndex(), before) << "Next stayed on page " << before;
    }
}

CStringA RuleSheetTest::PathOf(const QString& name) const { return AnsiFromQString(FolderPath(name)); }

CStringA RuleSheetTest::WriteFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(FolderPath(name));
    // A failed open is recorded as a non-fatal failure, and the path is returned all the same.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return PathOf(name);
}

CUserFiltersCollection Filters(std::initializer_list<IUserFilter*> filters)
{
    CUserFiltersCollection collection;
    for (IUserFilter* filter : filters)
        collection.Add(CRefCountPtr<IUserFilter>(filter));
    return collection;
}

QByteArray Utf16Template(const char* ascii)
{
    // Byte-order mark FF FE, then each ASCII byte followed by a zero byte: "ab" gives FF FE 61 00
    // 62 00.
    QByteArray bytes("\xFF\xFE", 2);
    for (const char* c = ascii; *c; ++c)
        bytes.append(*c).append('\0');
    return bytes;
}

QByteArray AnsiTemplate(const char* ascii) { return QByteArray(ascii); }

void PickObjects(QDialog& picker, const QString& text, const QStringList& chosen)
{
    UserFiltersTest::Search(picker, text);
    UserFiltersTest::ClickRows(picker, chosen);
    // OK is clicked in every case, so an empty `chosen` confirms the picker with no rows clicked.
    KvFindControl<QPushButton>(&picker, IDOK)->click();
}

QStringList RowTexts(const CDlgUsersSelectionArea& area)
{
    QStringList texts;
    // Only top-level items are read, column 0, in display order.
    for (int row = 0; row < area.List()->topLevelItemCount(); ++row)
        texts << area.List()->topLevelItem(row)->text(0);
    return texts;
}

int SelectedRowOf(const CDlgUsersSelectionArea& area)
{
    return area.List()->SelectedRow();
}
