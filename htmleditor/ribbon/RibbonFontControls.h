// What the main window needs of the ribbon's font controls: the font face
// box (108), the size box (109) and the text and highlight colour buttons
// (32789, 32798). Colours are 0xRRGGBB, -1 for none, passed through to the
// engine unchanged.
#pragma once

#include <QString>

namespace Ribbon {

class IFontControls {
public:
    virtual ~IFontControls() = default;

    // The selected face; empty when none is selected.
    virtual QString GetFontName() const = 0;
    virtual void SelectFontName(const QString& name) = 0;
    virtual QString GetFontSizeText() const = 0;
    virtual void SelectFontSize(const QString& text) = 0;
    virtual int GetTextColor() const = 0;
    virtual void SetTextColor(int color) = 0;
    virtual int GetHighlightColor() const = 0;
    virtual void SetHighlightColor(int color) = 0;
};

}  // namespace Ribbon
