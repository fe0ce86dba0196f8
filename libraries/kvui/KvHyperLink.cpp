/*
 * Turns a placed label into a clickable link. Attach fixes the text and URL and builds a plain and
 * an underlined font; until it has run, fitting and font changes do nothing. Hover state sets the
 * palette through Repaint and, in mode -1, the font. A left-button release inside the label opens
 * the URL through the UI seam, guarded, and either marks the link visited or beeps and shows a
 * message box.
 */
#include "libraries/kvui/KvHyperLink.h"

#include <QApplication>
#include <QtMath>
#include <QMouseEvent>

#include "libraries/kvui/KvGuard.h"
#include "libraries/kvui/KvUiServices.h"
#include "libraries/kvui/KvUiTexts.h"

namespace {
// What the desktop reports when it could not open an address: it knows no
// program for it.
constexpr int kNoAssociation = 31;
// OnClicked counts any value above 32 as success; 33 is the smallest such value.
constexpr int kOpened = 33;
}  // namespace

KvHyperLink::KvHyperLink(QWidget* parent) : KvHyperLink(QString(), parent) {}

KvHyperLink::KvHyperLink(const QString& caption, QWidget* parent)
    : QLabel(caption, parent),
      m_linkColour(0, 66, 255),
      m_visitedColour(0, 66, 255),
      m_hoverColour(178, 32, 38)
{
    // Word wrap stays on until FitWindowToText sizes the label to one line.
    setWordWrap(true);
}

void KvHyperLink::Attach()
{
    m_text = text();
    if (m_text.isEmpty()) {
        m_text = m_url;
        setText(m_url);
    } else if (!m_text.contains("://")) {
        m_url = "http://" + m_text;
    }
    m_normalFont = font();
    m_underlinedFont = m_normalFont;
    m_underlinedFont.setUnderline(true);
    // Set before fitting and underlining, which both do nothing until it is true.
    m_attached = true;
    FitWindowToText();
    SetLinkCursor(nullptr);
    SetUnderlineMode(1);
}

void KvHyperLink::SetURL(const QString& url, const QString& tip)
{
    m_url = url;
    setToolTip(tip.isEmpty() ? url : tip);
    if (m_attached)
        FitWindowToText();
}

void KvHyperLink::SetColours(const QColor& link, const QColor& visited, const QColor& hover)
{
    m_linkColour = link;
    m_visitedColour = visited;
    m_hoverColour = hover.isValid() ? hover : QApplication::palette().color(QPalette::Highlight);
    Repaint();
}

void KvHyperLink::SetVisited(bool visited)
{
    m_visited = visited;
    Repaint();
}

void KvHyperLink::SetLinkCursor(const QCursor* cursor)
{
    m_cursor = cursor ? *cursor : QCursor(Qt::PointingHandCursor);
    setCursor(m_cursor);
}

void KvHyperLink::SetUnderlineMode(int mode)
{
    // Before Attach only the mode is stored, and Attach then resets it to 1.
    if (m_attached)
        setFont(mode == 1 ? m_underlinedFont : m_normalFont);
    m_underlineMode = mode;
    Repaint();
}

void KvHyperLink::SetAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    FitWindowToText();
}

void KvHyperLink::Repaint()
{
    // The Active and Inactive groups both get the link or hover colour, so the colour stays the
    // same when the window loses focus.
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        colours.setColor(group, QPalette::WindowText, m_hovering ? m_hoverColour : m_linkColour);
    // A disabled link reads as disabled text, whatever its link colour.
    colours.setColor(QPalette::Disabled, QPalette::WindowText,
                     QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    setPalette(colours);
    update();
}

QRect KvHyperLink::FitRect(const QRect& window, const QSize& extent, Qt::Alignment alignment)
{
    int left = window.left(), top = window.top();
    int right = left + window.width(), bottom = top + window.height();
    if (alignment & Qt::AlignVCenter) {
        // Example: window 100 high, text 20 high, centred: shrink is 40, so the top moves down 40
        // and the bottom up 40, keeping the centre.
        const int shrink = (window.height() - extent.height()) / 2;
        top += shrink;
        bottom -= shrink;
    } else {
        // Without vertical centring the top edge stays and the height becomes the text's height.
        bottom = top + extent.height();
    }
    if (alignment & Qt::AlignHCenter) {
        const int shrink = (window.width() - extent.width()) / 2;
        left += shrink;
        right -= shrink;
    } else if (alignment & Qt::AlignRight) {
        left = right - extent.width();
    } else {
        right = left + extent.width();
    }
    return QRect(left, top, right - left, bottom - top);
}

void KvHyperLink::FitWindowToText()
{
    if (!m_attached || !m_autoSize)
        return;
    // Sized to its text on one line: a wrapping label would break that line
    // where the text's measure and the label's layout round apart.
    setWordWrap(false);
    // Measured with the underlined font, whichever font the label is showing at the moment.
    const QFontMetrics metrics(m_underlinedFont);
    // The whole pixels the text takes up: a label a fraction of a pixel too
    // narrow wraps its last word out of sight.
    const int width = qCeil(QFontMetricsF(m_underlinedFont).horizontalAdvance(text()));
    QSize extent(width, metrics.height());
    const QMargins frame = contentsMargins();
    // Adds the contents margins and twice the label's margin in each direction, so the extent
    // covers the whole window.
    extent += QSize(frame.left() + frame.right() + 2 * margin(), frame.top() + frame.bottom() + 2 * margin());
    setGeometry(FitRect(geometry(), extent, alignment()));
}

void KvHyperLink::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    if (m_hovering)
        return;
    m_hovering = true;
    // Mode -1 underlines only while hovering; mode 1 already shows the underlined font.
    if (m_underlineMode == -1)
        setFont(m_underlinedFont);
    Repaint();
}

void KvHyperLink::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    m_hovering = false;
    // Modes other than 1 go back to the plain font; mode 1 keeps its underline.
    if (m_underlineMode != 1)
        setFont(m_normalFont);
    Repaint();
}

void KvHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Only a left release that ends inside the label opens the link, so a press dragged off it
    // opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        KvGuard([this] { OnClicked(); });
}

void KvHyperLink::OnClicked()
{
    m_hovering = false;
    m_openError.clear();
    const int result = OpenURL(m_url);
    m_visited = result > 32;
    if (result <= 32) {
        QApplication::beep();
        // When the desktop gave a reason, it goes into the program's cannot-open text with the
        // URL; otherwise the text for the code comes from OpenErrorText.
        const QString text =
            m_openError.isEmpty() ? OpenErrorText(result) : KvUiText(kIdsCannotOpenAddress).arg(m_url, m_openError);
        KvMessageBox(text, MB_OK | MB_ICONEXCLAMATION, QString(), this);
    } else {
        SetVisited(true);
    }
}

int KvHyperLink::OpenURL(const QString& url)
{
    const KvOpenResult result = KvUi().OpenUrl(url);
    m_openError = result.errorText;
    // The seam reports only success or failure, so every failure maps to kNoAssociation (31) and
    // every success to kOpened.
    return result ? kOpened : kNoAssociation;
}

QString KvHyperLink::OpenErrorText(int code)
{
    QString reason;
    switch (code) {
    case 0: reason = "The operating system is out\nof memory or resources."; break;
    case 2: reason = "The specified file was not found."; break;
    case 3: reason = "The specified path was not found."; break;
    case 5: reason = "The operating system denied\naccess to the specified file."; break;
    case 8: reason = "There was not enough memory to complete the operation."; break;
    case 11: reason = "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."; break;
    case 26: reason = "A sharing violation occurred. "; break;
    case 27: reason = "The filename association is\nincomplete or invalid."; break;
    case 28: reason = "The DDE transaction could not\nbe completed because the request timed out."; break;
    case 29: reason = "The DDE transaction failed."; break;
    case 30: reason = "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."; break;
    case 31: reason = "There is no application associated\nwith the given filename extension."; break;
    case 32: reason = "The specified dynamic-link library was not found."; break;
    default: reason = QString("Unknown Error (%1) occurred.").arg(code); break;
    }
    // Any code without its own text, including every code above 32, gets the generic text with the
    // number.
    return "Unable to open hyperlink:\n\n" + reason;
}
