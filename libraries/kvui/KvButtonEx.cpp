/*
 * Implements a tool button whose look UpdateLook recomputes after every change: press, release,
 * toggle, hover, loss of activation or of enabling, and each setter. Slot 0 of its images holds
 * the hot picture and slot 1 an optional normal one. Four colour slots feed the palette, and in
 * check-box mode the button is checkable. A click runs under KvGuard and opens the stored address
 * unless the button is a check box.
 */
#include "libraries/kvui/KvButtonEx.h"

#include <QApplication>
#include <QEvent>

#include "libraries/kvui/KvGuard.h"
#include "libraries/kvui/KvImageStrip.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

namespace Button {

KvButtonEx::KvButtonEx(QWidget* parent, int buttonStyle) : KvButtonEx(QString(), parent, buttonStyle) {}

KvButtonEx::KvButtonEx(const QString& caption, QWidget* parent, int buttonStyle) : QToolButton(parent)
{
    setText(caption);
    // Only the low four bits of the style are compared, so other flags in the upper bits do not
    // change the type.
    m_default = (buttonStyle & 0xF) == BS_DEFPUSHBUTTON;
    m_checkBoxMode = (buttonStyle & 0xF) == BS_CHECKBOX;
    setCheckable(m_checkBoxMode);
    ResetColours(false);
    connect(this, &QToolButton::clicked, this, [this] { KvGuard([this] { OnClicked(); }); });
    connect(this, &QToolButton::pressed, this, [this] { UpdateLook(); });
    connect(this, &QToolButton::released, this, [this] { UpdateLook(); });
    connect(this, &QToolButton::toggled, this, [this] { UpdateLook(); });
    UpdateLook();
}

void KvButtonEx::ReleaseImages() { m_images = {}; }

int KvButtonEx::SetBitmaps(int hotId, QRgb hotTransparent, int normalId, QRgb normalTransparent)
{
    // Old images are dropped first, so a failed load leaves the button with no images rather than
    // the previous ones.
    ReleaseImages();
    const QImage hot = KvResourceStore::Instance().Bitmap(hotId);
    const QImage normal = normalId != 0 ? KvResourceStore::Instance().Bitmap(normalId) : QImage();
    // A normalId of 0 asks for no normal image; a nonzero id that loads nothing fails the whole
    // call.
    if (hot.isNull() || (normalId != 0 && normal.isNull())) {
        UpdateLook();
        return BTNST_INVALIDRESOURCE;
    }
    m_images[0] = QIcon(KvMaskedPixmap(hot, hotTransparent));
    if (!normal.isNull())
        m_images[1] = QIcon(KvMaskedPixmap(normal, normalTransparent));
    UpdateLook();
    return BTNST_OK;
}

int KvButtonEx::SetIcons(const QIcon& hot, const QIcon& normal)
{
    ReleaseImages();
    if (hot.isNull()) {
        UpdateLook();
        return BTNST_INVALIDRESOURCE;
    }
    // The normal icon may be null; the hot one is then used for every state.
    m_images = {hot, normal};
    UpdateLook();
    return BTNST_OK;
}

int KvButtonEx::SetIcons(int hotId, int normalId)
{
    return SetIcons(KvResourceStore::Instance().Icon(hotId),
                    normalId != 0 ? KvResourceStore::Instance().Icon(normalId) : QIcon());
}

void KvButtonEx::SetFlat(bool flat)
{
    m_flat = flat;
    UpdateLook();
}

void KvButtonEx::SetImageAlignment(int alignment)
{
    // Values outside 0 to 2 are ignored and the current alignment stays.
    if (alignment < 0 || alignment > 2)
        return;
    m_alignment = alignment;
    UpdateLook();
}

void KvButtonEx::SetFocusInFlatMode(bool focus, bool repaint)
{
    m_focusInFlat = focus;
    if (repaint)
        update();
}

int KvButtonEx::SetColour(int index, const QColor& colour, bool repaint)
{
    // With repaint false the colour is stored, but the palette keeps the old one until the next
    // UpdateLook.
    if (index < 0 || index > 3)
        return BTNST_INVALIDINDEX;
    m_colours[static_cast<size_t>(index)] = colour;
    if (repaint)
        UpdateLook();
    return BTNST_OK;
}

int KvButtonEx::GetColour(int index, QColor& colour) const
{
    if (index < 0 || index > 3)
        return BTNST_INVALIDINDEX;
    colour = m_colours[static_cast<size_t>(index)];
    return BTNST_OK;
}

void KvButtonEx::ResetColours(bool repaint)
{
    const QPalette system = QApplication::palette();
    m_colours = {system.color(QPalette::Button), system.color(QPalette::ButtonText), system.color(QPalette::Button),
                 system.color(QPalette::ButtonText)};
    if (repaint)
        UpdateLook();
}

void KvButtonEx::SetTipText(const QString& text, bool activate)
{
    // A null text keeps the previous tip and its state; an empty but non-null one is stored.
    if (text.isNull())
        return;
    m_tip = text;
    ActivateTip(activate);
}

void KvButtonEx::ActivateTip(bool activate)
{
    if (m_tip.isNull())
        return;
    m_tipActive = activate;
    // An inactive tip removes the tooltip but keeps m_tip for a later ActivateTip(true).
    setToolTip(activate ? m_tip : QString());
}

bool KvButtonEx::SetHoverCursor(int cursorId)
{
    // The cursor is reset first, so an id whose icon is missing leaves the default cursor and
    // returns false.
    unsetCursor();
    if (cursorId == 0)
        return true;
    const QIcon icon = KvResourceStore::Instance().Icon(cursorId);
    if (icon.isNull())
        return false;
    setCursor(QCursor(icon.pixmap(32, 32)));
    return true;
}

void KvButtonEx::SetTransparent(bool repaint)
{
    m_transparent = true;
    setAutoFillBackground(false);
    if (repaint)
        update();
}

void KvButtonEx::SetChecked(bool checked, bool repaint)
{
    // Outside check-box mode the call does nothing, since the button is not checkable.
    if (!m_checkBoxMode)
        return;
    setChecked(checked);
    if (repaint)
        UpdateLook();
}

bool KvButtonEx::IsChecked() const { return m_checkBoxMode && isChecked(); }

void KvButtonEx::SetClickURL(const char* url)
{
    // The address is cut to its first 259 characters; a null pointer clears it.
    m_url = url ? QStringFromAnsi(std::string_view(url).substr(0, 259)) : QString();
}

void KvButtonEx::SetRepeatClicks(bool repeat, int period)
{
    // One period serves both as the delay before the first repeat and as the interval between
    // repeats.
    setAutoRepeat(repeat);
    setAutoRepeatDelay(period);
    setAutoRepeatInterval(period);
}

int KvButtonEx::ChooseImage(bool hovered, bool pressed, bool checkBoxMode, bool hasNormal)
{
    // A push button that is hovered or down uses slot 0. A check box counts only pressed, so
    // hovering an unchecked one keeps slot 1. Without a normal image, slot 0 is always chosen.
    const bool hot = checkBoxMode ? pressed : (hovered || pressed);
    return hot || !hasNormal ? 0 : 1;
}

void KvButtonEx::UpdateLook()
{
    // Only a flat button has a hover look.
    const bool hovered = m_hovered && m_flat;
    // A checked check box counts as pressed, so it keeps its hot image and in-colours while
    // checked.
    const bool pressed = isDown() || (m_checkBoxMode && isChecked());
    const int image = ChooseImage(hovered, pressed, m_checkBoxMode, !m_images[1].isNull());
    setIcon(m_images[static_cast<size_t>(image)]);
    setAutoRaise(m_flat);
    if (text().isEmpty())
        setToolButtonStyle(Qt::ToolButtonIconOnly);
    else if (m_images[0].isNull())
        setToolButtonStyle(Qt::ToolButtonTextOnly);
    else
        setToolButtonStyle(m_alignment == 1 ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon);
    // Alignment 2 puts the image on the right by mirroring the layout direction.
    setLayoutDirection(m_alignment == 2 ? Qt::RightToLeft : Qt::LeftToRight);
    QPalette colours = palette();
    const bool in = hovered || pressed;
    // The chosen colours for an enabled button; a disabled one draws its
    // caption in the system's disabled text colour.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        colours.setColor(group, QPalette::Button, m_colours[in ? BTNST_COLOR_BK_IN : BTNST_COLOR_BK_OUT]);
        colours.setColor(group, QPalette::ButtonText, m_colours[in ? BTNST_COLOR_FG_IN : BTNST_COLOR_FG_OUT]);
    }
    colours.setColor(QPalette::Disabled, QPalette::Button, m_colours[BTNST_COLOR_BK_OUT]);
    colours.setColor(QPalette::Disabled, QPalette::ButtonText,
                     QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText));
    setPalette(colours);
}

void KvButtonEx::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    // Hover is recorded for every button, but UpdateLook shows it only on a flat one.
    m_hovered = true;
    UpdateLook();
}

void KvButtonEx::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    m_hovered = false;
    UpdateLook();
}

void KvButtonEx::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    // Deactivating or disabling the window ends the hover look.
    if ((event->type() == QEvent::ActivationChange && !isActiveWindow()) ||
        (event->type() == QEvent::EnabledChange && !isEnabled())) {
        m_hovered = false;
        UpdateLook();
    }
}

void KvButtonEx::OnClicked()
{
    // In check-box mode the button toggles itself; the click reaches the
    // window through clicked() either way.
    if (!m_checkBoxMode && !m_url.isEmpty())
        KvOpenUrlOrSay(m_url, this);
}

}  // namespace Button
