/*
 * Base for element property pages: it places controls in dialog units and wraps reading and
 * writing the element, so an Error::KvException becomes the error dialog. It also records what
 * every numbered control shows the first time the page is activated. Changed compares a control's
 * current state with that record as a string, so subclasses write only what the user altered.
 * DdxSize and DdxColor move values between controls and the page's members in both directions,
 * chosen by dx.Saving().
 */
#include "htmleditor/ui/ElementPropPage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <stdexcept>

#include "base/KvException.h"
#include "htmleditor/ui/EditBrowseCtrl.h"
#include "htmleditor/ui/ErrorDialog.h"
#include "libraries/kvui/KvColorButton.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvSpinButton.h"

namespace UI {

namespace {
constexpr int kSpinWidth = 10;
}  // namespace

CElementPropPage::CElementPropPage(KvPropSheet* sheet, int templateId, const char* caption, int width, int height)
    : KvPropPage(sheet, templateId, QString(), QString(), 0, false)
{
    SetCaption(QString::fromUtf8(caption));
    setTemplateSize(width, height);
}

void CElementPropPage::ReadElement(int messageId, const std::function<void()>& read)
{
    // Only Error::KvException is caught; any other exception leaves this method.
    try {
        read();
    } catch (const Error::KvException& e) {
        ShowErrorDialog(e, KvString(messageId), this);
    }
}

bool CElementPropPage::WriteElement(int messageId, const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const Error::KvException& e) {
        ShowErrorDialog(e, KvString(messageId), this);
        return false;
    }
}

bool CElementPropPage::OnSetActive()
{
    // The sheet shows a page only after its initialisation has read the
    // element and filled the controls.
    if (!m_shownNoted) {
        // Set before the loop so later activations keep the first record; switching pages back and
        // forth never moves the baseline.
        m_shownNoted = true;
        // findChildren walks all descendants; controls without a positive id are not recorded.
        for (QWidget* control : findChildren<QWidget*>())
            if (const int id = KvControlId(control); id > 0)
                m_shown[id] = ShownValue(id);
    }
    return KvPropPage::OnSetActive();
}

QString CElementPropPage::ShownValue(int id) const
{
    // Each kind of control is reduced to one string: a colour 0x336699 gives "#336699" and no
    // colour gives "none", a combo gives its index, and a check or radio gives "1" or "0". Any
    // other control gives an empty string.
    QWidget* control = item(id);
    if (auto* color = dynamic_cast<KvColorButton*>(control))
        return color->Color().isValid() ? color->Color().name() : QStringLiteral("none");
    if (auto* edit = dynamic_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* combo = dynamic_cast<QComboBox*>(control))
        return QString::number(combo->currentIndex());
    if (auto* button = dynamic_cast<QAbstractButton*>(control))
        return button->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

bool CElementPropPage::Changed(std::initializer_list<int> ids) const
{
    for (int id : ids) {
        const auto shown = m_shown.find(id);
        // An id with no recorded value counts as changed, so such a control is always written.
        if (shown == m_shown.end() || shown->second != ShownValue(id))
            return true;
    }
    return false;
}

QLabel* CElementPropPage::AddLabel(const char* text, int id, int x, int y, int width, int height)
{
    auto* label = new QLabel(QString::fromUtf8(text), this);
    // A label with an id is placed like the other controls; with a negative id it is only
    // positioned.
    if (id >= 0)
        return place(label, id, x, y, width, height);
    label->setGeometry(units().Rect(x, y, width, height));
    return label;
}

QLineEdit* CElementPropPage::AddEdit(int id, int x, int y, int width, int height)
{
    return place(new QLineEdit(this), id, x, y, width, height);
}

QLineEdit* CElementPropPage::AddNumberEdit(int id, int x, int y, int width)
{
    QLineEdit* edit = AddEdit(id, x, y, width);
    KvSetDigitsOnly(edit);
    return edit;
}

KvSpinButton* CElementPropPage::AddSpin(int id, int buddyId, int minimum, int maximum)
{
    // The buddy edit must have been added first; the spin takes its top and height and sits one
    // pixel past its right edge, kSpinWidth dialog units wide.
    auto* buddy = item<QLineEdit>(buddyId);
    auto* spin = new KvSpinButton(this);
    KvSetControlId(spin, id);
    spin->setGeometry(buddy->geometry().right() + 1, buddy->y(), units().X(kSpinWidth), buddy->height());
    spin->SetBuddy(buddy);
    spin->SetRange(minimum, maximum);
    return spin;
}

KvColorButton* CElementPropPage::AddColorButton(int id, int x, int y, int width)
{
    auto* button = place(new KvColorButton(this), id, x, y, width, 14);
    button->SetAutomaticText(QStringLiteral("No color"));
    button->SetOtherText(QStringLiteral("Other"));
    button->SetColumns(5);
    return button;
}

CEditBrowseCtrl* CElementPropPage::AddBrowseEdit(int id, int x, int y, int width)
{
    return place(new CEditBrowseCtrl(this), id, x, y, width, 12);
}

void CElementPropPage::AddRadioPair(int firstId, const char* first, int secondId, const char* second, int x, int y,
                                    int width, int gap)
{
    auto* group = new QButtonGroup(this);
    // The group makes only these two buttons exclusive; both are 10 units high, the second `gap`
    // units right of the first.
    group->addButton(place(new QRadioButton(QString::fromUtf8(first), this), firstId, x, y, width, 10));
    group->addButton(place(new QRadioButton(QString::fromUtf8(second), this), secondId, x + gap, y, width, 10));
}

void CElementPropPage::DdxSize(KvDataExchange& dx, int id, int pixelsId, SizeField& size)
{
    DdxText(dx, id, size.value);
    // The unit radios need consecutive ids: pixelsId is index 0 (pixels), pixelsId + 1 index 1
    // (percent).
    DdxRadio(dx, {pixelsId, pixelsId + 1}, size.unit);
}

void CElementPropPage::DdxColor(KvDataExchange& dx, int id, int& color)
{
    auto* button = dynamic_cast<KvColorButton*>(dx.Control(id));
    if (!button)
        throw std::logic_error("colour exchange with a control that is no colour button");
    if (dx.Saving()) {
        const QColor chosen = button->Color();
        // Alpha is dropped so the value is 0xRRGGBB; an invalid colour, meaning none chosen,
        // becomes -1.
        color = chosen.isValid() ? static_cast<int>(chosen.rgb() & 0xFFFFFF) : -1;
    } else {
        // The reverse: 0x336699 becomes QRgb 0xFF336699, fully opaque; -1 gives a
        // default-constructed, invalid QColor.
        button->SetColor(color == -1 ? QColor() : QColor(QRgb(0xFF000000u | static_cast<unsigned>(color))));
    }
}

}  // namespace UI
