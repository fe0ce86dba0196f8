// A colour button: it shows the chosen colour and opens a palette with an
// automatic entry (no colour at all), the standard colours in columns, and
// an entry for the colour dialog. An invalid QColor stands for the automatic
// entry. The palette's buttons are children of this button: the automatic
// one is named "automatic", the other one "other", each colour "#rrggbb".
#pragma once

#include <QColor>
#include <QToolButton>
#include <vector>

class QFrame;

class KvColorButton : public QToolButton {
public:
    explicit KvColorButton(QWidget* parent = nullptr);

    // Before the palette is first opened.
    void SetAutomaticText(const QString& text)
    {
        m_automaticText = text;
        SetColor(m_color);
    }
    void SetOtherText(const QString& text) { m_otherText = text; }
    void SetColumns(int columns) { m_columns = columns; }

    void SetColor(const QColor& color);
    QColor Color() const { return m_color; }

    // Opens the palette below the button.
    void ShowPalette();

    // The colours the palette offers, in order.
    static const std::vector<QColor>& StandardColors();

private:
    void BuildPalette();
    void Choose(const QColor& color);
    void ChooseOther();

    QColor m_color;
    QString m_automaticText = QStringLiteral("Automatic");
    QString m_otherText = QStringLiteral("Other...");
    int m_columns = 8;
    QFrame* m_palette = nullptr;
};
