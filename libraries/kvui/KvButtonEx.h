// A push button with an image (a bitmap with a transparent colour, or an
// icon) beside, above or instead of its caption, raised or flat (a border
// only while the mouse is over it). It can act as a check box, open a URL
// when clicked, repeat its click while held, and show a tooltip and a
// cursor of its own.
#pragma once

#include <QColor>
#include <QIcon>
#include <QRgb>
#include <QToolButton>
#include <array>

namespace Button {

// Button styles the button takes over when it is made.
constexpr int BS_DEFPUSHBUTTON = 0x1;
constexpr int BS_CHECKBOX = 0x2;

// Results of the configuration operations.
constexpr int BTNST_OK = 0;
constexpr int BTNST_INVALIDRESOURCE = 1;
constexpr int BTNST_FAILEDMASK = 2;
constexpr int BTNST_INVALIDINDEX = 3;

// Colour indices: face and text while hovered or pressed, face and text otherwise.
constexpr int BTNST_COLOR_BK_IN = 0;
constexpr int BTNST_COLOR_FG_IN = 1;
constexpr int BTNST_COLOR_BK_OUT = 2;
constexpr int BTNST_COLOR_FG_OUT = 3;

class KvButtonEx : public QToolButton {
public:
    explicit KvButtonEx(QWidget* parent = nullptr, int buttonStyle = 0);
    KvButtonEx(const QString& caption, QWidget* parent, int buttonStyle = 0);

    // Bitmaps of the resource store (0: no normal bitmap).
    int SetBitmaps(int hotId, QRgb hotTransparent, int normalId = 0, QRgb normalTransparent = 0);
    int SetIcons(const QIcon& hot, const QIcon& normal = QIcon());
    int SetIcons(int hotId, int normalId = 0);
    void SetFlat(bool flat);
    bool IsFlat() const { return m_flat; }
    // 0 image left of the caption, 1 above it, 2 right of it; others ignored.
    void SetImageAlignment(int alignment);
    int GetImageAlignment() const { return m_alignment; }
    void SetHoverBorder(bool border) { m_hoverBorder = border; }
    void SetFocusInFlatMode(bool focus, bool repaint = true);
    int SetColour(int index, const QColor& colour, bool repaint = true);
    int GetColour(int index, QColor& colour) const;
    void ResetColours(bool repaint = true);
    // A null text does nothing.
    void SetTipText(const QString& text, bool activate = true);
    void ActivateTip(bool activate);
    // A cursor of the resource store's icons; 0 clears it.
    bool SetHoverCursor(int cursorId);
    void SetTransparent(bool repaint = true);
    bool IsTransparent() const { return m_transparent; }
    // Only in check-box mode.
    void SetChecked(bool checked, bool repaint = true);
    bool IsChecked() const;
    // At most 259 characters of narrow text are kept; null clears.
    void SetClickURL(const char* url);
    const QString& GetClickURL() const { return m_url; }
    void SetRepeatClicks(bool repeat, int period = 100);
    bool IsDefault() const { return m_default; }
    bool IsCheckBoxMode() const { return m_checkBoxMode; }
    bool IsHovered() const { return m_hovered; }

    // The image to show: 0 the hot one (hovered or pressed; in check-box
    // mode only pressed or checked), else 1 the normal one when there is
    // one, else the hot one.
    static int ChooseImage(bool hovered, bool pressed, bool checkBoxMode, bool hasNormal);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    virtual void OnClicked();

private:
    void ReleaseImages();
    void UpdateLook();

    bool m_transparent = false;
    bool m_hovered = false;
    std::array<QColor, 4> m_colours;
    int m_alignment = 0;
    bool m_hoverBorder = true;
    bool m_flat = true;
    bool m_focusInFlat = false;
    bool m_default = false;
    bool m_checkBoxMode = false;
    std::array<QIcon, 2> m_images;  // 0 hot, 1 normal
    QString m_tip;
    bool m_tipActive = false;
    QString m_url;
};

}  // namespace Button
