// The directory object picker's window: a name search (a part of the cn,
// display name, account name or mail; blank lists every object of the
// kinds), the objects found with their kind, mail and folder, and OK for
// the selected ones (one or several). Search failures show in the window.
// Template text keys: 0 the caption for users and groups, -1 for users
// only, -2 for groups only; -1201 the search label; -11 to -14 the column
// headings; -20 and -21 the kinds "user" and "group"; -30 nothing found,
// -31 more found than shown (%1: how many are shown).
#pragma once

#include <vector>

#include "admin/userfilters/CADPickerDirectory.h"
#include "libraries/kvui/KvDialog.h"

class KvListCtrl;
class QLabel;
class QLineEdit;

class CDlgObjectPicker : public KvDialog {
public:
    enum ControlId { kSearchText = 1201, kFind = 1202, kResults = 1203, kStatus = 1204 };
    // At most this many objects are listed for one search: fewer than a
    // directory server hands out without paging, so that more are noticed.
    static constexpr size_t kResultLimit = 500;

    CDlgObjectPicker(const AD::CADPickerDirectory& directory, unsigned kinds, bool multiSelect,
                     QWidget* parent = nullptr);

    // Searches for the typed text and lists what was found.
    void OnFind();
    // After OK: the selected objects, in list order.
    const std::vector<AD::CADPickerObject>& Chosen() const { return m_chosen; }

protected:
    void onOK() override;
    void exchangeFields(KvDataExchange& dx) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const AD::CADPickerDirectory& m_directory;
    unsigned m_kinds;
    QString m_searchText;
    std::vector<AD::CADPickerObject> m_found;
    std::vector<AD::CADPickerObject> m_chosen;
    QLineEdit* m_search = nullptr;
    KvListCtrl* m_results = nullptr;
    QLabel* m_status = nullptr;
};
