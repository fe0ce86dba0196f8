// What the pages of the designer's property sheets share: each edits one
// element through its own copy of the element's wrapper, reads it once when
// the page is first shown and writes it when the sheet closes with OK. A
// failure while reading is reported and the page shows what it had read; a
// failure while writing is reported and keeps the sheet open.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <initializer_list>
#include <map>

#include "htmleditor/html/HtmlSize.h"
#include "libraries/kvui/KvPropPage.h"

class KvColorButton;
class KvSpinButton;

namespace UI {

class CEditBrowseCtrl;

// A width or height as the pages edit it: the number, and its unit in a
// pair of radio buttons (0 pixels, 1 percent).
struct SizeField {
    CStringA value;
    int unit = 0;

    SizeField& operator=(const Html::CHtmlSize& size)
    {
        value = size.value;
        unit = size.percent ? 1 : 0;
        return *this;
    }
    Html::CHtmlSize ToSize(bool trimmed = false) const
    {
        CStringA number = value;
        return {trimmed ? number.Trim() : number, unit != 0};
    }
};

class CElementPropPage : public KvPropPage {
public:
    // Notes what the controls show once the page has read its element.
    bool OnSetActive() override;

protected:
    // A page on dialog template `templateId` of `width` x `height` dialog units.
    CElementPropPage(KvPropSheet* sheet, int templateId, const char* caption, int width, int height);

    // Runs `read`; an Error::KvException is shown in the error dialog with
    // string `messageId` as its caption.
    void ReadElement(int messageId, const std::function<void()>& read);
    // Runs `write`; false after showing the error dialog when it raised.
    bool WriteElement(int messageId, const std::function<void()>& write);

    // True when one of the controls differs from what it showed after
    // reading: only a value the user changed is written, so OK with nothing
    // changed leaves the element as it was.
    bool Changed(std::initializer_list<int> ids) const;

    // Controls in dialog units; a label's id may be -1 (none).
    QLabel* AddLabel(const char* text, int id, int x, int y, int width, int height = 8);
    QLineEdit* AddEdit(int id, int x, int y, int width, int height = 12);
    QLineEdit* AddNumberEdit(int id, int x, int y, int width = 35);
    // An up-down control at the right of the number edit `buddyId`.
    KvSpinButton* AddSpin(int id, int buddyId, int minimum, int maximum);
    KvColorButton* AddColorButton(int id, int x, int y, int width = 80);
    CEditBrowseCtrl* AddBrowseEdit(int id, int x, int y, int width);
    // A pair of radio buttons that only exclude each other.
    void AddRadioPair(int firstId, const char* first, int secondId, const char* second, int x, int y,
                      int width, int gap);

    // The number in edit `id`, the unit in the radio buttons `pixelsId`
    // and the one after it.
    static void DdxSize(KvDataExchange& dx, int id, int pixelsId, SizeField& size);
    // A colour button's colour as 0xRRGGBB, -1 for none.
    static void DdxColor(KvDataExchange& dx, int id, int& color);

private:
    QString ShownValue(int id) const;

    std::map<int, QString> m_shown;
    bool m_shownNoted = false;
};

}  // namespace UI
