/*
 * Lays out the controls the two address dialogs share and keeps OK in step with the address edit.
 * The constructor places each control from the template width and connects edit changes to
 * OnAddressesChanged. onInitDialog attaches the help link and sets OK's first state. Derived
 * dialogs take the result through NormalizedText.
 */
#include "admin/userfilters/CDlgAddressPatterns.h"

#include <QLineEdit>
#include <QPushButton>

#include "admin/userfilters/DialogParts.h"
#include "admin/userfilters/UserFilterResourceIds.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvResourceStore.h"
#include "rules/CAddressVector.h"

CDlgAddressPatterns::CDlgAddressPatterns(int templateId, int width, int height, int linkId, int buttonsY,
                                         const CStringA& text, QWidget* parent)
    : KvDialog(templateId, parent), m_addressText(text)
{
    setWindowTitle(TemplateText(*this, 0));
    setTemplateSize(width, height);
    // Leaves a margin of 7 on each side; for example, width 300 gives 286 for each full-width
    // control.
    const int inner = width - 14;
    PlaceText(*this, -1, 7, 7, inner, 26);
    auto* edit = place(new QLineEdit(this), kAddresses, 7, 45, inner, 14);
    PlaceText(*this, -kAddresses, 7, 35, inner, 8, edit);
    PlaceText(*this, -2, 7, 62, inner, 8);
    m_link = place(new KvHyperLink(TemplateText(*this, linkId), this), linkId, 7, buttonsY + 3, 140, 8);
    PlaceButton(*this, IDOK, width - 111, buttonsY);
    PlaceButton(*this, IDCANCEL, width - 57, buttonsY);
    connectGuarded(edit, &QLineEdit::textChanged, [this](const QString&) { OnAddressesChanged(); });
}

void CDlgAddressPatterns::onInitDialog()
{
    KvDialog::onInitDialog();
    m_link->Attach();
    m_link->SetURL(KvString(IDS_ADDRESS_HELP_URL), KvString(IDS_LEARN_MORE));
    OnAddressesChanged();
}

void CDlgAddressPatterns::exchangeFields(KvDataExchange& dx)
{
    DdxText(dx, kAddresses, m_addressText);
}

void CDlgAddressPatterns::OnAddressesChanged()
{
    readFields();
    // Trim works on a copy, so the stored text keeps its blanks; text of only spaces disables OK.
    CStringA text = m_addressText;
    item<QPushButton>(IDOK)->setEnabled(!text.Trim().IsEmpty());
}

CStringA CDlgAddressPatterns::NormalizedText() const
{
    CStringA text = m_addressText;
    // Trimmed on a copy here too, so the stored edit text itself is never changed.
    return CollapseWildcards(text.Trim());
}
