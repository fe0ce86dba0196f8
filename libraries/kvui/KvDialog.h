// The dialog base of the desktop programs. Every handler runs guarded: an
// exception never leaves into Qt's event loop, it is shown and the dialog
// stays usable. Controls are placed in dialog units and found by their
// template ids; commands go through one table; fields move through
// readFields/writeFields.
#pragma once

#include <QDialog>
#include <functional>

#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvWindowT.h"
#include "platform/win32/MessageBox.h"

class KvDialog : public KvWindowT<QDialog> {
public:
    // `templateId` names the dialog's template (texts in the resource store).
    explicit KvDialog(int templateId, QWidget* parent = nullptr);
    ~KvDialog() override;

    int TemplateId() const { return m_templateId; }

    KvCommandTable& commands() { return *m_commands; }
    void addCommand(int id, std::function<void()> handler) { m_commands->Add(id, std::move(handler)); }
    bool command(int id) { return m_commands->Execute(id); }
    void enableCommand(int id, bool enabled) { m_commands->Enable(id, enabled); }

    void accept() override;
    void reject() override;
    void setVisible(bool visible) override;

protected:
    // OK: the fields are read and checked; the dialog ends with IDOK.
    virtual void onOK();
    virtual void onCancel();

private:
    int m_templateId;
    bool m_initialised = false;
    KvCommandTable* m_commands;
};
