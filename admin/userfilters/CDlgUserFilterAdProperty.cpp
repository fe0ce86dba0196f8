/*
 * Edits a list of directory property conditions on a private clone of the criteria, so Cancel
 * leaves the caller's set untouched. onInitDialog fills the attribute box, the operator box and
 * the list. Add builds a criterion from the chosen attribute, operator and typed value, appends it
 * to the clone and shows its row. Remove finds a row's criterion by the address stored with the
 * row. UpdateControls runs after each change to enable the buttons and show or hide the conflict
 * warning, and OK stores the any/all choice on the clone.
 */
#include "admin/userfilters/CDlgUserFilterAdProperty.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "admin/KvHyperLink2.h"
#include "admin/userfilters/CriteriaConflict.h"
#include "admin/userfilters/DialogParts.h"
#include "admin/userfilters/UserFilterResourceIds.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvImageStrip.h"
#include "libraries/kvui/KvListCtrl.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "rules/ad/CPropertyNamesContainer.h"
#include "rules/ad/KvADValueString.h"

namespace {

constexpr QRgb kMaskColour = 0x00FF00;
const QColor kConflictColour(240, 0, 0);

// Adds an entry where a sorted list keeps it (letter case ignored).
void InsertSorted(QComboBox* combo, const QString& text, int data)
{
    // Linear scan past every entry that sorts before or equal to the text, so equal labels keep
    // their insertion order.
    int at = 0;
    while (at < combo->count() && QString::compare(combo->itemText(at), text, Qt::CaseInsensitive) <= 0)
        ++at;
    combo->insertItem(at, text, data);
}

// A criterion's address identifies its row, because the list only holds text plus this key.
quintptr RowKey(const AD::CPropertyCompareCriterion* criterion) { return reinterpret_cast<quintptr>(criterion); }

}  // namespace

CDlgUserFilterAdProperty::CDlgUserFilterAdProperty(const AD::CPropertyCompareCriteriaPtr& criteria, QWidget* parent)
    : KvDialog(IDD_USER_FILTER_AD_PROPERTY, parent),
      m_criteria(criteria ? criteria->Clone() : AD::CPropertyCompareCriteriaPtr(new AD::CPropertyCompareCriteria)),
      m_matchAll(m_criteria->GetMatchAll() ? 1 : 0)
{
    BuildControls();
}

void CDlgUserFilterAdProperty::BuildControls()
{
    setWindowTitle(TemplateText(*this, 0));
    setTemplateSize(320, 209);
    m_attributes = place(new QComboBox(this), kAttribute, 7, 17, 110, 13);
    PlaceText(*this, -kAttribute, 7, 7, 110, 8, m_attributes);
    m_operators = place(new QComboBox(this), kOperator, 122, 17, 70, 13);
    PlaceText(*this, -kOperator, 122, 7, 70, 8, m_operators);
    auto* value = place(new QLineEdit(this), kValue, 197, 17, 116, 13);
    PlaceText(*this, -kValue, 197, 7, 116, 8, value);
    auto* add = PlaceButton(*this, kAdd, 243, 34, 70, 14);
    // Add stays off until UpdateControls finds both an attribute and a value.
    add->setEnabled(false);

    m_list = place(new KvListCtrl(this), kList, 7, 52, 306, 78);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* remove = PlaceButton(*this, kRemove, 263, 133);

    PlaceText(*this, -1, 7, 138, 150, 8);
    auto* any = place(new QRadioButton(TemplateText(*this, kMatchAny), this), kMatchAny, 7, 149, 306, 10);
    auto* all = place(new QRadioButton(TemplateText(*this, kMatchAll), this), kMatchAll, 7, 160, 306, 10);
    auto* icon = place(new QLabel(this), kConflictIcon, 7, 173, 10, 10);
    icon->hide();
    m_conflictLink = place(new KvHyperLink2(TemplateText(*this, kConflictLink), this), kConflictLink, 20, 174, 200, 8);
    m_conflictLink->hide();
    m_helpLink = place(new KvHyperLink(TemplateText(*this, kHelpLink), this), kHelpLink, 7, 192, 180, 8);
    PlaceButton(*this, IDOK, 209, 188);
    PlaceButton(*this, IDCANCEL, 263, 188);

    connectGuarded(add, &QPushButton::clicked, [this](bool) { OnAddToList(); });
    connectGuarded(remove, &QPushButton::clicked, [this](bool) { OnRemove(); });
    connectGuarded(m_list, &QTreeWidget::itemSelectionChanged, [this] { UpdateControls(); });
    connectGuarded(value, &QLineEdit::textChanged, [this](const QString&) { UpdateControls(); });
    connectGuarded(m_attributes, &QComboBox::currentIndexChanged, [this](int) { UpdateControls(); });
    for (QRadioButton* radio : {any, all})
        connectGuarded(radio, &QRadioButton::clicked, [this](bool) { UpdateControls(); });
}

void CDlgUserFilterAdProperty::onInitDialog()
{
    KvDialog::onInitDialog();
    m_list->setColumnCount(3);
    m_list->header()->setStretchLastSection(false);
    m_list->setHeaderLabels({KvString(IDS_AD_FIELD_COLUMN), KvString(IDS_CONDITION_COLUMN), KvString(IDS_VALUE_COLUMN)});
    m_list->setColumnWidth(0, 115);
    m_list->setColumnWidth(1, 95);
    m_list->setColumnWidth(2, 228);

    // The data stored with each combo entry is its index into m_names, which OnAddToList uses to
    // pick the property name.
    AD::CPropertyNamesContainer().GetPropertyNames(m_names);
    for (size_t i = 0; i < m_names.size(); ++i) {
        const CStringA& label = m_names[i].GetLabel();
        // Properties with empty labels or labels starting with '%' are never offered.
        if (!label.IsEmpty() && label[0] != '%')
            InsertSorted(m_attributes, QStringFromAnsi(label), static_cast<int>(i));
    }
    // The empty entry names no attribute.
    m_attributes->insertItem(0, QString(), -1);
    m_attributes->setCurrentIndex(0);

    for (const AD::CPropertyCompareCriterionPtr& criterion : *m_criteria)
        AddCriterionRow(criterion);
    // Selecting the first row lets Remove work at once.
    if (m_list->topLevelItemCount() > 0)
        m_list->SelectItem(0);

    // Only these two operators can be added, although the list shows whatever operator existing
    // criteria carry.
    InsertSorted(m_operators, OperatorText(AD::CompareEquals), AD::CompareEquals);
    InsertSorted(m_operators, OperatorText(AD::CompareContains), AD::CompareContains);
    m_operators->setCurrentIndex(0);

    const QImage strip = KvResourceStore::Instance().Bitmap(IDB_CONFLICT_SMALL);
    const std::vector<QPixmap> images = KvCutStrip(strip, QSize(16, 16), kMaskColour);
    if (!images.empty())
        item<QLabel>(kConflictIcon)->setPixmap(images.front());
    // Both links need Attach before their colours and URL are set.
    m_conflictLink->Attach();
    m_conflictLink->SetColours(kConflictColour, kConflictColour, kConflictColour);
    m_helpLink->Attach();
    m_helpLink->SetURL(KvString(IDS_AD_FILTER_HELP_URL), KvString(IDS_LEARN_MORE));
    UpdateControls();
}

void CDlgUserFilterAdProperty::exchangeFields(KvDataExchange& dx)
{
    DdxText(dx, kValue, m_value);
    DdxRadio(dx, {kMatchAny, kMatchAll}, m_matchAll);
}

int CDlgUserFilterAdProperty::AddCriterionRow(const AD::CPropertyCompareCriterionPtr& criterion)
{
    // A criterion without a value gets no row, so it cannot be removed here, although it stays in
    // m_criteria.
    const AD::KvADValuePtr value = criterion ? criterion->GetValue() : AD::KvADValuePtr();
    if (!value)
        return -1;
    // Rows are appended, so row order matches the order in m_criteria.
    const int row = m_list->InsertItemEx(m_list->topLevelItemCount(), 0,
                                         QStringFromAnsi(criterion->GetPropertyName().GetLabel()),
                                         QVariant::fromValue(RowKey(criterion.Get())));
    m_list->InsertItemEx(row, 1, OperatorText(criterion->GetOperator()));
    m_list->InsertItemEx(row, 2, QStringFromWide(value->ToString()));
    return row;
}

void CDlgUserFilterAdProperty::OnAddToList()
{
    readFields();
    // The empty entry carries -1, and a missing selection maps to -1 as well; the bounds check
    // below rejects both.
    const int attribute = m_attributes->currentIndex() < 0 ? -1 : m_attributes->currentData().toInt();
    const int op = m_operators->currentIndex() < 0 ? -1 : m_operators->currentData().toInt();
    if (attribute < 0 || static_cast<size_t>(attribute) >= m_names.size() || op < 0 || op > 2)
        return;
    const AD::CPropertyCompareCriterionPtr criterion(new AD::CPropertyCompareCriterion(
        m_names[static_cast<size_t>(attribute)], AD::KvADValuePtr(new AD::KvADValueString(WideFromQString(m_value))),
        op));
    m_criteria->push_back(criterion);
    const int row = AddCriterionRow(criterion);
    // Only the new row stays selected, so Remove acts on it.
    m_list->DeselectAll();
    m_list->SelectItem(row);
    // Clearing m_value and writing the fields empties the edit, and resetting the attribute to the
    // empty entry disables Add until both are chosen again.
    m_value.clear();
    writeFields();
    m_attributes->setCurrentIndex(0);
    UpdateControls();
}

void CDlgUserFilterAdProperty::OnRemove()
{
    const int row = m_list->SelectedRow();
    if (row < 0)
        return;
    // The key was stored with the row in AddCriterionRow.
    const quintptr key = m_list->topLevelItem(row)->data(0, Qt::UserRole).value<quintptr>();
    AD::CPropertyCompareCriterionPtr criterion;
    // Searches the whole set; if several entries share the key, the last one is kept.
    for (const AD::CPropertyCompareCriterionPtr& candidate : *m_criteria)
        if (RowKey(candidate.Get()) == key)
            criterion = candidate;
    if (!criterion)
        return;
    m_criteria->Remove(criterion);
    delete m_list->takeTopLevelItem(row);
    // Selection stays at the same position, or moves to the new last row. For example, removing
    // row 2 of 3 selects min(2, 1) = 1.
    if (m_list->topLevelItemCount() > 0)
        m_list->SelectItem(std::min(row, m_list->topLevelItemCount() - 1));
    UpdateControls();
}

void CDlgUserFilterAdProperty::UpdateControls()
{
    readFields();
    // Index 0 is the empty entry, so the attribute index must be above 0.
    item(kAdd)->setEnabled(!m_value.isEmpty() && m_attributes->currentIndex() > 0);
    item(kRemove)->setEnabled(!m_list->GetSelectedItems().empty());
    QString conflictText;
    // Under "any" FindConflict reports no conflict, so the icon and link stay hidden.
    const bool consistent = FindConflict(*m_criteria, m_matchAll == 1, conflictText);
    item(kConflictIcon)->setVisible(!consistent);
    m_conflictLink->setVisible(!consistent);
    if (!consistent)
        m_conflictLink->SetMessageText(conflictText);
    // An empty list cannot be accepted.
    item(IDOK)->setEnabled(m_list->topLevelItemCount() > 0);
}

void CDlgUserFilterAdProperty::onOK()
{
    if (!readFields())
        return;
    // The join is written only on OK; the criteria themselves already changed as rows were added
    // or removed.
    m_criteria->SetMatchAll(m_matchAll == 1);
    done(IDOK);
}
