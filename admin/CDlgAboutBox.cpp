/*
 * Builds the about dialog in two steps. The constructor creates every control and places it at
 * fixed template coordinates. onInitDialog then fills in what depends on the running module: the
 * version text and the link's address and colours. The version label is placed under its control
 * number so that onInitDialog can fetch it by that number, and the link is kept as a member for
 * the same later step.
 */
#include "admin/CDlgAboutBox.h"

#include <QLabel>
#include <QPushButton>

#include "admin/AdminResourceIds.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Module.h"
#include "rules/CFileVersionInfo.h"

namespace {

// A centred label showing a resource bitmap; the parent passed in owns it.
QLabel* Picture(QWidget* parent, int bitmapId)
{
    auto* label = new QLabel(parent);
    label->setPixmap(QPixmap::fromImage(KvResourceStore::Instance().Bitmap(bitmapId)));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

CDlgAboutBox::CDlgAboutBox(QWidget* parent) : KvDialog(IDD_ABOUTBOX, parent)
{
    const KvResourceStore& resources = KvResourceStore::Instance();
    setWindowTitle(resources.DialogText(IDD_ABOUTBOX, 0, "O programie..."));
    setTemplateSize(196, 142);
    // White behind the dialog and every control.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Button, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    // Controls placed with -1 are never fetched again; the banner spans the whole 196-unit
    // template width.
    place(Picture(this, IDB_ABOUT_BANNER), -1, 0, 0, 196, 75);
    place(Picture(this, IDB_SMALL_LOGO), -1, 7, 82, 24, 24);
    auto* product = new QLabel("Karvelo Ordanza 2003", this);
    QFont bold = product->font();
    bold.setBold(true);
    product->setFont(bold);
    place(product, -1, 40, 82, 150, 10);
    place(new QLabel(resources.DialogText(IDD_ABOUTBOX, IDC_VERSION, "Wersja: 1.0.0.0"), this), IDC_VERSION, 40, 94,
          150, 10);
    m_link = new KvHyperLink(resources.DialogText(IDD_ABOUTBOX, IDC_HOME_LINK, "Karvelo"), this);
    place(m_link, IDC_HOME_LINK, 40, 106, 150, 10);
    auto* ok = new QPushButton(resources.DialogText(IDD_ABOUTBOX, IDOK, "OK"), this);
    ok->setDefault(true);
    place(ok, IDOK, 139, 121, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CDlgAboutBox::accept);
}

void CDlgAboutBox::onInitDialog()
{
    KvDialog::onInitDialog();
    const CFileVersionInfo version(KV_THIS_MODULE);
    // The "%s" in the IDS_VERSION string is replaced by the module's file version text.
    item<QLabel>(IDC_VERSION)
        ->setText(KvString(IDS_VERSION).replace("%s", QStringFromAnsi(version.GetFileVersionText(4))));
    m_link->Attach();
    m_link->SetURL(KvString(IDS_MAKER_HOME_PAGE), QString());
    // The link keeps the colour of a link (grey would read as disabled);
    // the mouse over it shows the highlight colour.
    m_link->SetColours(m_link->GetLinkColour(), m_link->GetVisitedColour(), QColor());
}
