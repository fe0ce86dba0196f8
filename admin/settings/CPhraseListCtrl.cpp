/*
 * Shows a rule's suppression phrases in three columns. Each row keeps a pointer to its
 * CContentFilter in the item data, and UpdateRow derives the row's texts from that filter.
 * InitColumns must run before any rows are inserted. FindPhrase matches rows by their displayed
 * text. A double click is passed on to a handler that can be set from outside.
 */
#include "admin/settings/CPhraseListCtrl.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>

#include "libraries/kvui/KvGuard.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "rules/CContentFilter.h"

namespace {

enum StringId {
    kIdsYes = 194,
    kIdsNo = 195,
    kIdsBody = 196,
    kIdsSubject = 197,
    kIdsSubjectAndBody = 198,
    kIdsPhraseColumn = 199,
    kIdsSearchInColumn = 200,
    kIdsRemoveColumn = 201,
};

}  // namespace

CPhraseListCtrl::CPhraseListCtrl(QWidget* parent) : KvListCtrl(parent)
{
    // The headings only name the columns.
    disconnect(header(), &QHeaderView::sectionClicked, this, nullptr);
    // Disconnecting the slots and making the sections unclickable keeps header clicks from
    // changing the row order.
    header()->setSectionsClickable(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
}

void CPhraseListCtrl::InitColumns()
{
    setColumnCount(3);
    setHeaderLabels({KvString(kIdsPhraseColumn), KvString(kIdsSearchInColumn), KvString(kIdsRemoveColumn)});
    headerItem()->setTextAlignment(2, Qt::AlignCenter);
    // Column 0 is narrowed by the vertical scroll bar's width; with a 17-pixel bar it is 143
    // pixels, and the other two columns keep 140 and 65.
    setColumnWidth(0, 160 - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    setColumnWidth(1, 140);
    setColumnWidth(2, 65);
    // No column stretches, so the widths set above stay as they are.
    header()->setStretchLastSection(false);
}

QString CPhraseListCtrl::GetSearchInText(int searchIn)
{
    switch (searchIn) {
    case CContentFilter::kSubject:
        return KvString(kIdsSubject);
    case CContentFilter::kBody:
        return KvString(kIdsBody);
    case CContentFilter::kSubjectAndBody:
        return KvString(kIdsSubjectAndBody);
    default:
        return QString();
    }
}

QString CPhraseListCtrl::GetRemoveText(bool remove) { return KvString(remove ? kIdsYes : kIdsNo); }

void CPhraseListCtrl::InsertFilter(int row, CContentFilter* filter)
{
    // The filter pointer is stored as a void* in the row's data, which GetFilter reads back
    // through RowObject. InsertItemEx returns the row actually used, and that row is then filled.
    row = InsertItemEx(row, 0, QString(), QVariant::fromValue(static_cast<void*>(filter)));
    UpdateRow(row);
}

void CPhraseListCtrl::UpdateRow(int row)
{
    const CContentFilter* filter = GetFilter(row);
    // A row without a filter keeps its current texts.
    if (!filter)
        return;
    QTreeWidgetItem* item = topLevelItem(row);
    item->setText(0, QStringFromAnsi(filter->GetPhrase()));
    item->setText(1, GetSearchInText(filter->GetSearchIn()));
    item->setText(2, GetRemoveText(filter->IsRemovePhrase()));
    item->setTextAlignment(2, Qt::AlignCenter);
}

CContentFilter* CPhraseListCtrl::GetFilter(int row) const
{
    return RowObject<CContentFilter>(row);
}

int CPhraseListCtrl::FindPhrase(const QString& phrase) const
{
    for (int row = 0; row < topLevelItemCount(); ++row)
        if (topLevelItem(row)->text(0).compare(phrase, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

void CPhraseListCtrl::SelectRow(int row)
{
    DeselectAll();
    SelectItem(row);
    setFocus();
}

void CPhraseListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base handling runs first. The handler gets -1 when no row lies under the pointer, and it
    // is run through KvGuard.
    KvListCtrl::mouseDoubleClickEvent(event);
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    const int row = item ? indexOfTopLevelItem(item) : -1;
    if (m_doubleClicked)
        KvGuard([this, row] { m_doubleClicked(row); });
}
