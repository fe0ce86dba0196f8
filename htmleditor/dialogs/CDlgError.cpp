/*
 * An error dialog laid out in dialog units with an icon, a caption, OK, a toggle button, a
 * read-only details box and a hidden band. The constructor places the controls. onInitDialog fills
 * in the texts, starts collapsed and centres the dialog on the primary screen. ToggleDetails flips
 * m_detailsShown and switches the height, the button text and the box's visibility together.
 * paintEvent whites out a strip as tall as the band behind the picture and caption. ShowErrorText
 * runs the dialog modally over the active window.
 */
#include "htmleditor/dialogs/CDlgError.h"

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
constexpr int kPicture = 1057;
constexpr int kCaption = 1053;
constexpr int kToggle = 1020;
constexpr int kDetails = 1055;
constexpr int kBand = 1056;
constexpr int kPictureBitmap = 338;
}  // namespace

CDlgError::CDlgError(const QString& caption, const QString& details, QWidget* parent)
    : KvDialog(kTemplateId, parent), m_caption(caption), m_details(details)
{
    auto* picture = place(new QLabel(this), kPicture, 17, 11, 21, 20);
    picture->setPixmap(QPixmap::fromImage(KvResourceStore::Instance().Bitmap(kPictureBitmap))
                           .scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* text = place(new QLabel(this), kCaption, 47, 16, 173, 23);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* ok = place(new QPushButton(QStringLiteral("OK"), this), IDOK, 170, 54, 50, 14);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    m_toggle = place(new QPushButton(this), kToggle, 7, 54, 70, 14);
    connectGuarded(m_toggle, &QPushButton::clicked, [this](bool) { ToggleDetails(); });
    m_detailsBox = place(new QPlainTextEdit(this), kDetails, 7, 75, 213, 48);
    m_detailsBox->setReadOnly(true);
    // The band is never shown; only its height is read, by paintEvent.
    m_band = place(new QWidget(this), kBand, 0, 0, 227, 46);
    m_band->hide();
}

void CDlgError::onInitDialog()
{
    // The caption goes in through the control id rather than a kept pointer.
    item<QLabel>(kCaption)->setText(m_caption);
    m_detailsBox->setPlainText(m_details);
    m_detailsBox->hide();
    setTemplateSize(kWidth, m_collapsedHeight);
    // With no primary screen the dialog keeps its position. Centring uses the whole screen
    // geometry.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
    }
    setWindowTitle(KvString(121));
    m_toggle->setText(KvString(301));
}

void CDlgError::ToggleDetails()
{
    m_detailsShown = !m_detailsShown;
    // String 301 while collapsed and 300 while open, matching the 301 set in onInitDialog.
    m_toggle->setText(KvString(m_detailsShown ? 300 : 301));
    setTemplateSize(kWidth, m_detailsShown ? m_expandedHeight : m_collapsedHeight);
    m_detailsBox->setVisible(m_detailsShown);
}

void CDlgError::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Filled before the base class paints, so the child widgets draw on top of the white.
    painter.fillRect(QRect(0, 0, width(), m_band->height()), Qt::white);
    KvDialog::paintEvent(event);
}

void ShowErrorDialog(const Error::KvException& error, const QString& caption)
{
    // The exception's ANSI text is converted before it is shown as the details.
    ShowErrorText(caption, QStringFromAnsi(error.GetErrorText()));
}

void ShowErrorText(const QString& caption, const QString& details)
{
    CDlgError dialog(caption, details, QApplication::activeWindow());
    KvExecDialog(dialog);
}

}  // namespace UI
