/*
 * Adds a size grip, fixes the minimum size at the size the dialog has when it is initialised, and
 * passes each resize of a visible, non-minimised dialog to the owned panels.
 */
#include "libraries/kvui/KvGripperDialog.h"

#include <QResizeEvent>

KvGripperDialog::KvGripperDialog(int templateId, QWidget* parent) : KvDialog(templateId, parent)
{
    setSizeGripEnabled(true);
}

KvGripperDialog::~KvGripperDialog() = default;

CPanel* KvGripperDialog::AddPanel(std::unique_ptr<CPanel> panel) { return m_panels.Add(std::move(panel)); }

int KvGripperDialog::addElement(CPanel* panel, QWidget* control, int kind)
{
    // Wraps the control in a panel window tied to this dialog before handing it to the panel.
    return panel->AddElement(MakePanelWindow(control, this), kind);
}

void KvGripperDialog::onInitDialog()
{
    KvDialog::onInitDialog();
    setMinimumSize(size());
}

void KvGripperDialog::resizeEvent(QResizeEvent* event)
{
    KvDialog::resizeEvent(event);
    // Sizes that arrive while the dialog is being made move nothing.
    if (isVisible() && !isMinimized())
        m_panels.Resize(event->size().width(), event->size().height());
}
