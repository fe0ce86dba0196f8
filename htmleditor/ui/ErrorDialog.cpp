#include "htmleditor/ui/ErrorDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

namespace UI {

namespace {
constexpr int kWidth = 229;
constexpr int kIdsTitle = 121;
constexpr int kIdsHideDetails = 300;
constexpr int kIdsShowDetails = 301;
constexpr int kShowDetailsId = 1020;
}  // namespace

CDlgError::CDlgError(const CStringA& caption, const CStringA& details, QWidget* parent)
    : KvDialog(kTemplateId, parent), m_caption(caption), m_details(details)
{
    m_band = place(new QWidget(this), 1056, 0, 0, 227, 46);
    m_band->hide();
    auto* symbol = place(new QLabel(this), 1057, 17, 11, 21, 20);
    const int side = std::min(symbol->width(), symbol->height());
    symbol->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(side, side));
    auto* text = place(new QLabel(this), 1053, 47, 16, 173, 23);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* ok = place(new QPushButton(QStringLiteral("OK"), this), IDOK, 170, 54, 50, 14);
    ok->setDefault(true);
    m_toggle = place(new QPushButton(this), kShowDetailsId, 7, 54, 70, 14);
    m_toggle->setAutoDefault(false);
    m_detailsBox = place(new QPlainTextEdit(this), 1055, 7, 75, 213, 48);
    m_detailsBox->setReadOnly(true);
    addCommand(kShowDetailsId, [this] { ToggleDetails(); });
    commands().Bind(m_toggle, kShowDetailsId);
    connect(ok, &QPushButton::clicked, this, &CDlgError::accept);
}

void CDlgError::onInitDialog()
{
    KvDialog::onInitDialog();
    item<QLabel>(1053)->setText(QStringFromAnsi(m_caption));
    // A line feed is a line break here already.
    m_detailsBox->setPlainText(QStringFromAnsi(m_details));
    m_detailsBox->hide();
    SizeTo(kCollapsedHeight);
    setWindowTitle(KvString(kIdsTitle));
    m_toggle->setText(KvString(kIdsShowDetails));
}

void CDlgError::ToggleDetails()
{
    m_detailsShown = !m_detailsShown;
    m_toggle->setText(KvString(m_detailsShown ? kIdsHideDetails : kIdsShowDetails));
    m_detailsBox->setVisible(m_detailsShown);
    SizeTo(m_detailsShown ? kExpandedHeight : kCollapsedHeight);
}

void CDlgError::SizeTo(int height)
{
    setFixedSize(units().Size(kWidth, height));
}

void CDlgError::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), m_band->height()), Qt::white);
    KvDialog::paintEvent(event);
}

void ShowErrorText(const CStringA& caption, const CStringA& details, QWidget* parent)
{
    CDlgError dialog(caption, details, parent ? parent : QApplication::activeWindow());
    KvUi().RunModal(dialog);
}

void ShowErrorDialog(const Error::KvException& error, const CStringA& caption, QWidget* parent)
{
    ShowErrorText(caption, error.GetErrorText(), parent);
}

}  // namespace UI
