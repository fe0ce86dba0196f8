/*
 * Shows the directory's containers as a tree that is filled on demand. onInitDialog adds the root
 * from Root and expands it, and each first expansion reads that node's children through OnExpanded
 * and AddNode. Tree items carry only an index into m_nodes, which only grows, so the indexes stay
 * valid. onOK maps the selection back through NodeOf to take the DN. Directory errors go to the
 * status line instead of closing the window.
 */
#include "admin/userfilters/CDlgContainerPicker.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "admin/userfilters/DialogParts.h"
#include "admin/userfilters/UserFilterResourceIds.h"
#include "base/KvException.h"
#include "libraries/kvui/KvImageStrip.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"

namespace {

// Item data: the node's index, and whether its children were read.
constexpr int kNodeRole = Qt::UserRole;
constexpr int kReadRole = Qt::UserRole + 1;
// The image of an organisational unit in the filter-kind strip.
constexpr int kUnitImage = 1;

QIcon Image(int bitmap, int index)
{
    const std::vector<QPixmap> cells = KvCutStrip(KvResourceStore::Instance().Bitmap(bitmap), QSize(16, 16), 0x00FF00);
    // An index past the strip's cells gives an empty icon.
    return static_cast<size_t>(index) < cells.size() ? QIcon(cells[static_cast<size_t>(index)]) : QIcon();
}

}  // namespace

CDlgContainerPicker::CDlgContainerPicker(const AD::CADPickerDirectory* directory, const QString& caption,
                                         const QString& title, const QString& failure, QWidget* parent)
    : KvDialog(IDD_CONTAINER_PICKER, parent),
      m_directory(directory),
      m_failure(failure),
      m_unitIcon(Image(IDB_FILTER_KINDS, kUnitImage)),
      m_folderIcon(Image(IDB_FOLDER, 0))
{
    setWindowTitle(caption);
    setTemplateSize(250, 212);
    auto* titleText = place(new QLabel(title, this), kTitle, 7, 7, 236, 24);
    titleText->setWordWrap(true);
    titleText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tree = place(new QTreeWidget(this), kTree, 7, 34, 236, 138);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_status = place(new QLabel(this), kStatus, 7, 175, 236, 13);
    m_status->setWordWrap(true);
    PlaceButton(*this, IDOK, 139, 191);
    PlaceButton(*this, IDCANCEL, 193, 191);

    connectGuarded(m_tree, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* item) { OnExpanded(item); });
    connectGuarded(m_tree, &QTreeWidget::itemSelectionChanged,
                   [this] { item(IDOK)->setEnabled(!m_tree->selectedItems().isEmpty()); });
}

void CDlgContainerPicker::onInitDialog()
{
    KvDialog::onInitDialog();
    // OK stays disabled until a node is selected, after which the selection handler keeps it in
    // step.
    item(IDOK)->setEnabled(false);
    if (!m_directory) {
        ShowStatusText(m_status, m_failure, true);
        return;
    }
    try {
        QTreeWidgetItem* root = AddNode(nullptr, m_directory->Root());
        root->setSelected(true);
        m_tree->setCurrentItem(root);
        // Expanding the root emits itemExpanded, so its first level is read at once.
        root->setExpanded(true);
    } catch (const Error::KvException& e) {
        ShowStatusText(m_status, QStringFromAnsi(e.GetErrorText()).simplified(), true);
    }
}

QTreeWidgetItem* CDlgContainerPicker::AddNode(QTreeWidgetItem* parent, AD::CADPickerObject node)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, QStringFromWide(node.name));
    const bool unit = node.className.CompareNoCase(u"organizationalUnit") == 0;
    item->setIcon(0, unit ? m_unitIcon : m_folderIcon);
    // The index is taken before push_back, so it names the entry added below; for example, the
    // root gets 0 and its first child 1.
    item->setData(0, kNodeRole, static_cast<qulonglong>(m_nodes.size()));
    // Whether it has children is known once it is opened.
    item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    m_nodes.push_back(std::move(node));
    return item;
}

const AD::CADPickerObject* CDlgContainerPicker::NodeOf(const QTreeWidgetItem* item) const
{
    // A null item yields an index equal to the size, which is out of range and gives null.
    const qulonglong index = item ? item->data(0, kNodeRole).toULongLong() : m_nodes.size();
    return index < m_nodes.size() ? &m_nodes[index] : nullptr;
}

void CDlgContainerPicker::OnExpanded(QTreeWidgetItem* item)
{
    if (item->data(0, kReadRole).toBool() || !m_directory)
        return;
    // Marked as read before the search, so a failed read is not retried on the next expansion.
    item->setData(0, kReadRole, true);
    item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    std::vector<AD::CADPickerObject> children;
    try {
        children = m_directory->ChildContainers(*NodeOf(item));
    } catch (const Error::KvException& e) {
        ShowStatusText(m_status, QStringFromAnsi(e.GetErrorText()).simplified(), true);
        return;
    }
    for (AD::CADPickerObject& child : children)
        AddNode(item, std::move(child));
}

void CDlgContainerPicker::onOK()
{
    const QList<QTreeWidgetItem*> selected = m_tree->selectedItems();
    const AD::CADPickerObject* node = selected.isEmpty() ? nullptr : NodeOf(selected.front());
    // With no selection or an unknown index, the window stays open.
    if (!node)
        return;
    // Set only here, so a cancel leaves the previous DN.
    m_chosen = node->dn;
    done(IDOK);
}
