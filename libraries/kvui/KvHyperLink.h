// A static text turned into a web link: underlined, in the link colour and
// the hover colour while the mouse is over it, with a hand cursor and a
// tooltip, sized to its text; a click opens the URL through the UI seam (as
// one argument, never on a command line) and marks the link visited.
#pragma once

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QLabel>

class KvHyperLink : public QLabel {
public:
    explicit KvHyperLink(QWidget* parent = nullptr);
    KvHyperLink(const QString& caption, QWidget* parent);

    // Takes over the label as it was placed: its caption becomes the text,
    // and the URL "http://" + caption unless the caption holds "://" (an
    // empty caption takes the URL as caption); then fits it to its text.
    void Attach();
    // Sets the URL and the tip (the URL when the tip is empty); the caption
    // stays.
    void SetURL(const QString& url, const QString& tip = QString());
    // An invalid hover colour takes the system's highlight colour.
    void SetColours(const QColor& link, const QColor& visited, const QColor& hover = QColor());

    const QString& GetURL() const { return m_url; }
    QColor GetLinkColour() const { return m_linkColour; }
    QColor GetVisitedColour() const { return m_visitedColour; }
    QColor GetHoverColour() const { return m_hoverColour; }
    void SetVisited(bool visited);
    bool GetVisited() const { return m_visited; }
    // Null: the hand cursor.
    void SetLinkCursor(const QCursor* cursor);
    QCursor GetLinkCursor() const { return m_cursor; }
    // 1 always underlined, -1 only while hovering, other values never.
    void SetUnderlineMode(int mode);
    int GetUnderlineMode() const { return m_underlineMode; }
    void SetAutoSize(bool autoSize);
    bool GetAutoSize() const { return m_autoSize; }
    void SetBalloonTip(bool balloon) { m_balloon = balloon; }
    bool IsHovering() const { return m_hovering; }

    // Opens the URL; a result above 32 is success, others name the error.
    // When the desktop said why it could not open it, the reason is kept
    // for the box, in the program's language.
    virtual int OpenURL(const QString& url);
    // "Unable to open hyperlink:\n\n" and the text for an error code.
    static QString OpenErrorText(int code);
    // The window rectangle fitted to a text extent (borders included) by
    // the label's alignment: centred labels keep their centre, right-aligned
    // ones their right edge, others their left; the height likewise.
    static QRect FitRect(const QRect& window, const QSize& extent, Qt::Alignment alignment);

protected:
    virtual void OnClicked();
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void FitWindowToText();
    void Repaint();

    QColor m_linkColour;
    QColor m_visitedColour;
    QColor m_hoverColour;
    bool m_hovering = false;
    bool m_visited = false;
    int m_underlineMode = 1;
    bool m_autoSize = true;
    bool m_balloon = false;
    bool m_attached = false;
    QString m_url;
    QString m_openError;  // the desktop's reason of the last failed open
    QString m_text;
    QFont m_normalFont;
    QFont m_underlinedFont;
    QCursor m_cursor;
};
