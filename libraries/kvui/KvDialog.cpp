/*
 * Routes Qt's accept and reject through guarded onOK and onCancel handlers, and runs onInitDialog
 * once, guarded, on the first show.
 */
#include "libraries/kvui/KvDialog.h"


KvDialog::KvDialog(int templateId, QWidget* parent)
    : KvWindowT<QDialog>(parent), m_templateId(templateId), m_commands(new KvCommandTable(this))
{
}

KvDialog::~KvDialog() = default;

void KvDialog::onOK()
{
    if (readFields())
        done(IDOK);
}

void KvDialog::onCancel() { done(IDCANCEL); }

void KvDialog::accept()
{
    KvGuard([this] { onOK(); });
}

void KvDialog::reject()
{
    KvGuard([this] { onCancel(); });
}

void KvDialog::setVisible(bool visible)
{
    if (visible && !m_initialised) {
        // Set before the call, so an initialisation that throws or shows the dialog again is never
        // run a second time.
        m_initialised = true;
        KvGuard([this] { onInitDialog(); });
    }
    QDialog::setVisible(visible);
}
