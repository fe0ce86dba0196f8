/*
 * Runs name searches against the directory and lets the person choose from the results. OnFind
 * reads the search text, asks FindObjects for at most kResultLimit objects of the window's kinds,
 * and lists one row per object, storing each row's index into m_found. onOK maps the selected rows
 * back through that index into m_chosen. Each search clears both the list and m_found, so indexes
 * from an earlier search are never read.
 */
#include "admin/userfilters/CDlgObjectPicker.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "admin/userfilters/DialogParts.h"
#include "admin/userfilters/UserFilterResourceIds.h"
#include "base/KvException.h"
#include "libraries/kvui/KvGuard.h"
#include "libraries/kvui/KvListCtrl.h"
#include "libraries/kvui/KvQtText.h"
#include "rules/ad/CADDistingushedName.h"

namespace {

// The images of the user and group kinds in the filter-kind strip.
constexpr int kUserImage = 2;
constexpr int kGroupImage = 3;

// The folder an object lies in, as the directory tools write it
// ("corp.example/Users").
QString FolderOf(const CStringW& dn)
{
    // The folder is everything before the last slash not escaped by a backslash. For example,
    // "corp.example/Users/Ann" gives "corp.example/Users"; a name with no such slash is returned
    // whole.
    const CStringA canonical = AD::CADDistingushedName(CStringA(dn)).GetCanonicalName();
    for (int i = canonical.GetLength() - 1; i > 0; --i)
        if (canonical[i] == '/' && canonical[i - 1] != '\\')
            return QStringFromAnsi(canonical.Left(i));
    return QStringFromAnsi(canonical);
}

bool IsGroup(const AD::CADPickerObject& object) { return object.className.CompareNoCase(u"group") == 0; }

}  // namespace

CDlgObjectPicker::CDlgObjectPicker(const AD::CADPickerDirectory& directory, unsigned kinds, bool multiSelect,
                                   QWidget* parent)
    : KvDialog(IDD_OBJECT_PICKER, parent), m_directory(directory), m_kinds(kinds)
{
    // Users alone use caption key -1, groups alone -2, and any other combination key 0.
    const int captionKey = kinds == AD::kPickUsers ? -1 : kinds == AD::kPickGroups ? -2 : 0;
    setWindowTitle(TemplateText(*this, captionKey));
    setTemplateSize(340, 200);
    m_search = place(new QLineEdit(this), kSearchText, 7, 17, 269, 13);
    PlaceText(*this, -kSearchText, 7, 7, 269, 8, m_search);
    auto* find = PlaceButton(*this, kFind, 283, 16);

    m_results = place(new KvListCtrl(this), kResults, 7, 36, 326, 128);
    m_results->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                            : QAbstractItemView::SingleSelection);
    m_results->setColumnCount(4);
    m_results->setHeaderLabels(
        {TemplateText(*this, -11), TemplateText(*this, -12), TemplateText(*this, -13), TemplateText(*this, -14)});
    const int widths[] = {80, 48, 110};  // dialog units; the folder takes the rest
    for (int column = 0; column < 3; ++column)
        m_results->setColumnWidth(column, units().Rect(0, 0, widths[column], 0).width());
    m_results->SetImages(FilterKindIcons());
    m_status = place(new QLabel(this), kStatus, 7, 166, 326, 13);
    m_status->setWordWrap(true);
    PlaceButton(*this, IDOK, 229, 181);
    PlaceButton(*this, IDCANCEL, 283, 181);

    connectGuarded(find, &QPushButton::clicked, [this](bool) { OnFind(); });
    connectGuarded(m_results, &QTreeWidget::itemDoubleClicked, [this](QTreeWidgetItem*, int) { accept(); });
}

void CDlgObjectPicker::exchangeFields(KvDataExchange& dx)
{
    DdxText(dx, kSearchText, m_searchText);
}

void CDlgObjectPicker::keyPressEvent(QKeyEvent* event)
{
    // Enter in the search field searches; elsewhere it is OK.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter in the search edit searches instead of closing the window; every other key goes to the
    // dialog.
    if (enter && focusWidget() == m_search) {
        KvGuard([this] { OnFind(); });
        return;
    }
    KvDialog::keyPressEvent(event);
}

void CDlgObjectPicker::OnFind()
{
    readFields();
    m_results->clear();
    m_found.clear();
    // Clears the previous status first, so an old error or count does not linger over the new
    // results.
    ShowStatusText(m_status, QString(), false);
    bool truncated = false;
    try {
        m_found = m_directory.FindObjects(m_kinds, WideFromQString(m_searchText), kResultLimit, truncated);
    } catch (const Error::KvException& e) {
        ShowStatusText(m_status, QStringFromAnsi(e.GetErrorText()).simplified(), true);
        return;
    }
    for (size_t i = 0; i < m_found.size(); ++i) {
        const AD::CADPickerObject& object = m_found[i];
        // The row's data holds the index into m_found that onOK reads back; the image marks the
        // object as a group or a user.
        const int row = m_results->InsertItemEx(static_cast<int>(i), 0, QStringFromWide(object.name),
                                                static_cast<qulonglong>(i), IsGroup(object) ? kGroupImage : kUserImage);
        m_results->InsertItemEx(row, 1, TemplateText(*this, IsGroup(object) ? -21 : -20));
        m_results->InsertItemEx(row, 2, QStringFromWide(object.mail));
        m_results->InsertItemEx(row, 3, FolderOf(object.dn));
    }
    // An empty result shows the no-match text; a cut-off result shows its text with the number of
    // objects kept filled in.
    if (m_found.empty())
        ShowStatusText(m_status, TemplateText(*this, -30), false);
    else if (truncated)
        ShowStatusText(m_status, TemplateText(*this, -31).arg(m_found.size()), false);
    if (!m_found.empty())
        m_results->SelectItem(0);
}

void CDlgObjectPicker::onOK()
{
    m_chosen.clear();
    for (int row : m_results->GetSelectedItems()) {
        const qulonglong index = m_results->topLevelItem(row)->data(0, Qt::UserRole).toULongLong();
        // Rows whose index lies outside m_found are skipped.
        if (index < m_found.size())
            m_chosen.push_back(m_found[index]);
    }
    // OK closes the window even when nothing is selected; the choice is then empty, and Show still
    // reports OK.
    done(IDOK);
}
