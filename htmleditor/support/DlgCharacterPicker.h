// The character picker: the grid, a large preview of the character under
// the mouse, and its entity text, decimal reference and hexadecimal code.
// Clicking a character ends the dialog with it chosen; Close, Enter and
// Escape end it without a choice.
#pragma once

#include <QDialog>
#include <QString>

#include "htmleditor/support/SpecialCharactersGrid.h"

class CDlgCharacterPicker : public QDialog {
public:
    static constexpr int kTemplateId = 102;

    explicit CDlgCharacterPicker(QWidget* parent = nullptr);

    CSpecialCharactersGrid* GetGrid() const { return m_grid; }
    int GetPreviewCode() const { return m_previewCode; }
    // The fields: "&euro;", "&#8364;", "0x20ac".
    const QString& GetCode() const { return m_code; }
    const QString& GetNumber() const { return m_number; }
    const QString& GetHex() const { return m_hex; }

    void OnCharacterHover(int index);
    void OnCharacterChosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowCharacter(int index);
    void DrawPreview(QPainter& painter);

    CSpecialCharactersGrid* m_grid;
    int m_previewCode = -1;
    QString m_number;
    QString m_hex;
    QString m_code;
};
