// The directory container browser's window: the domain and the containers
// and organisational units below it as a tree, each level read from the
// directory when it is first opened. OK takes the selected container.
// Without a directory (it could not be bound) the window only says why.
#pragma once

#include <QIcon>
#include <vector>

#include "admin/userfilters/CADPickerDirectory.h"
#include "libraries/kvui/KvDialog.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class CDlgContainerPicker : public KvDialog {
public:
    enum ControlId { kTitle = 1211, kTree = 1212, kStatus = 1213 };

    // `directory` may be null; `failure` then tells why.
    CDlgContainerPicker(const AD::CADPickerDirectory* directory, const QString& caption, const QString& title,
                        const QString& failure, QWidget* parent = nullptr);

    // After OK: the chosen container's distinguished name.
    const CStringW& ChosenDn() const { return m_chosen; }

protected:
    void onInitDialog() override;
    void onOK() override;

private:
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, AD::CADPickerObject node);
    void OnExpanded(QTreeWidgetItem* item);
    const AD::CADPickerObject* NodeOf(const QTreeWidgetItem* item) const;

    const AD::CADPickerDirectory* m_directory;
    QString m_failure;
    std::vector<AD::CADPickerObject> m_nodes;
    CStringW m_chosen;
    QTreeWidget* m_tree = nullptr;
    QLabel* m_status = nullptr;
    // Cut from their strips once, for every node.
    QIcon m_unitIcon;
    QIcon m_folderIcon;
};
