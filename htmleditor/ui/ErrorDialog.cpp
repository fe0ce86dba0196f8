/*
 * Builds a fixed-size error dialog with its message under a white band and a read-only details box
 * that a toggle button shows or hides while resizing the dialog. The constructor creates the
 * controls, onInitDialog fills them and collapses the dialog before it appears, and ToggleDetails
 * flips between the two heights. ShowErrorText runs it modally; ShowErrorDialog feeds it an
 * exception's text.
 */
#include "htmleditor/ui/ErrorDialog.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

namespace UI {

namespace {
constexpr int kIdsTitle = 121;
constexpr int kIdsHideDetails = 300;
constexpr int kIdsShowDetails = 301;
constexpr int kShowDetailsId = 1020;
constexpr int kErrorBitmap = 338;
}  // namespace

CDlgError::CDlgError(const QString& caption, const QString& details, QWidget* parent)
    : KvDialog(kTemplateId, parent), m_caption(caption), m_details(details)
{
    // The band is never shown; paintEvent uses only its height to size the white strip behind the
    // symbol and text.
    m_band = place(new QWidget(this), 1056, 0, 0, 227, 46);
    m_band->hide();
    auto* symbol = place(new QLabel(this), 1057, 17, 11, 21, 20);
    symbol->setPixmap(QPixmap::fromImage(KvResourceStore::Instance().Bitmap(kErrorBitmap))
                          .scaled(symbol->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* text = place(new QLabel(this), 1053, 47, 16, 173, 23);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* ok = place(new QPushButton(QStringLiteral("OK"), this), IDOK, 170, 54, 50, 14);
    ok->setDefault(true);
    m_toggle = place(new QPushButton(this), kShowDetailsId, 7, 54, 70, 14);
    // Without this, Enter could press the toggle instead of OK.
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
    item<QLabel>(1053)->setText(m_caption);
    // A line feed is a line break here already.
    m_detailsBox->setPlainText(m_details);
    // Starts collapsed with the box hidden; ToggleDetails keeps visibility and height in step from
    // here on.
    m_detailsBox->hide();
    SizeTo(kCollapsedHeight);
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centres on the whole primary screen, not on the parent; with no screen it stays where Qt
        // placed it.
        move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
    }
    setWindowTitle(KvString(kIdsTitle));
    m_toggle->setText(KvString(kIdsShowDetails));
}

void CDlgError::ToggleDetails()
{
    m_detailsShown = !m_detailsShown;
    m_toggle->setText(KvString(m_detailsShown ? kIdsHideDetails : kIdsShowDetails));
    m_detailsBox->setVisible(m_detailsShown);
    // For example, the first toggle shows the box and sets 229 x 145 dialog units; the second
    // hides it and returns to 229 x 90.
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

void ShowErrorText(const QString& caption, const QString& details, QWidget* parent)
{
    CDlgError dialog(caption, details, parent ? parent : QApplication::activeWindow());
    KvUi().RunModal(dialog);
}

void ShowErrorDialog(const Error::KvException& error, const QString& caption, QWidget* parent)
{
    ShowErrorText(caption, QStringFromAnsi(error.GetErrorText()), parent);
}

}  // namespace UI
