/*
 * Carries out the exchange. Run builds a KvDataExchange for one direction and hands it to the
 * window's callback. Each Ddx function finds its control by id, then writes the field into the
 * control or reads it back, depending on Saving. Numbers travel as text. A failed check goes
 * through Fail, which shows the message and throws ExchangeFailed; Run catches that and returns
 * false. A missing or wrongly typed control throws std::logic_error instead, which Run does not
 * catch.
 */
#include "libraries/kvui/KvDataExchange.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <limits>
#include <stdexcept>

#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

namespace {

// Ends an exchange whose check failed; the message was shown already.
struct ExchangeFailed {};

QString Message(int id, const char* fallback)
{
    // A text found in the string store wins. An empty result falls back to the built-in text.
    const QString text = KvString(id);
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

void WriteText(QWidget* control, const QString& text)
{
    // Mirrors KvControlText type for type, so a value written and then read back takes the same
    // route.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
        edit->setPlainText(text);
    else if (auto* edit = qobject_cast<QTextEdit*>(control))
        edit->setPlainText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setCurrentText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else
        control->setWindowTitle(text);
}

// A decimal number, blanks around it allowed; nothing else.
bool ParseNumber(const QString& text, qlonglong& value)
{
    bool ok = false;
    // Base 10 only. Trimming lets " 42 " read as 42, while an empty text, "4x" or a value beyond
    // qlonglong fails.
    value = text.trimmed().toLongLong(&ok, 10);
    return ok;
}

}  // namespace

QString KvControlText(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(control))
        return edit->toPlainText();
    if (const auto* edit = qobject_cast<const QTextEdit*>(control))
        return edit->toPlainText();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    return control->windowTitle();
}

QWidget* KvDataExchange::Control(int id) const
{
    QWidget* control = KvFindControl(m_window, id);
    if (!control)
        throw std::logic_error("data exchange with a missing control " + std::to_string(id));
    return control;
}

void KvDataExchange::Fail(int id, const QString& message) const
{
    // The modal box runs first, and the focus moves to the control only after it closes.
    KvMessageBox(message, MB_OK | MB_ICONEXCLAMATION, QString(), m_window);
    if (QWidget* control = KvFindControl(m_window, id)) {
        control->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->selectAll();
    }
    // Leaves the exchange callback at once, so the fields after the failing one keep their old
    // values.
    throw ExchangeFailed();
}

bool KvDataExchange::Run(QWidget* window, bool saving, const std::function<void(KvDataExchange&)>& exchange)
{
    KvDataExchange dx(window, saving);
    try {
        exchange(dx);
        return true;
    } catch (const ExchangeFailed&) {
        return false;
    }
}

void DdxText(KvDataExchange& dx, int id, QString& value)
{
    QWidget* control = dx.Control(id);
    if (dx.Saving())
        value = KvControlText(control);
    else
        WriteText(control, value);
}

void DdxText(KvDataExchange& dx, int id, CStringA& value)
{
    // The narrow string goes through a QString, and is converted back only when reading, so
    // writing leaves it unchanged.
    QString text = QStringFromAnsi(value);
    DdxText(dx, id, text);
    if (dx.Saving())
        value = AnsiFromQString(text);
}

void DdxCheck(KvDataExchange& dx, int id, int& value)
{
    auto* box = qobject_cast<QAbstractButton*>(dx.Control(id));
    auto* tristate = qobject_cast<QCheckBox*>(box);
    if (!box)
        throw std::logic_error("check exchange with a control that is no button");
    if (dx.Saving()) {
        // Only a QCheckBox can report 2; any other button gives 0 or 1.
        value = tristate && tristate->checkState() == Qt::PartiallyChecked ? 2 : box->isChecked() ? 1 : 0;
    } else if (tristate && value == 2) {
        // Writing 2 turns the third state on first. On a plain button, 2 or any value besides 1
        // leaves it unchecked.
        tristate->setTristate(true);
        tristate->setCheckState(Qt::PartiallyChecked);
    } else {
        box->setChecked(value == 1);
    }
}

void DdxCheck(KvDataExchange& dx, int id, bool& value)
{
    int state = value ? 1 : 0;
    DdxCheck(dx, id, state);
    // A partly checked box reads as false.
    if (dx.Saving())
        value = state == 1;
}

void DdxRadio(KvDataExchange& dx, std::initializer_list<int> ids, int& value)
{
    std::vector<QAbstractButton*> buttons;
    // Every id is looked up before any button changes, so a bad id throws with the group
    // untouched.
    for (int id : ids) {
        auto* button = qobject_cast<QAbstractButton*>(dx.Control(id));
        if (!button)
            throw std::logic_error("radio exchange with a control that is no button");
        buttons.push_back(button);
    }
    if (dx.Saving()) {
        value = -1;
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
                value = static_cast<int>(i);
        return;
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        // Exclusive radios cannot be cleared one by one.
        const bool exclusive = buttons[i]->autoExclusive();
        // Turned off only around setChecked, so clearing works, then restored. A value outside the
        // range clears every button.
        buttons[i]->setAutoExclusive(false);
        buttons[i]->setChecked(static_cast<int>(i) == value);
        buttons[i]->setAutoExclusive(exclusive);
    }
}

void DdxComboIndex(KvDataExchange& dx, int id, int& value)
{
    auto* combo = qobject_cast<QComboBox*>(dx.Control(id));
    if (!combo)
        throw std::logic_error("index exchange with a control that is no combo box");
    if (dx.Saving())
        value = combo->currentIndex();
    else
        combo->setCurrentIndex(value);
}

namespace {
// A number of type T from an edit; text that is none fails with `message`.
template <typename T>
void DdxNumber(KvDataExchange& dx, int id, T& value, int messageId, const char* fallback)
{
    // The current value is shown when writing. When reading, the text is parsed and checked
    // against T's range. For unsigned, "-1" fails below 0, and "4294967296" fails above the
    // maximum.
    QString text = QString::number(value);
    DdxText(dx, id, text);
    if (!dx.Saving())
        return;
    qlonglong number = 0;
    if (!ParseNumber(text, number) || number < qlonglong(std::numeric_limits<T>::min()) ||
        number > qlonglong(std::numeric_limits<T>::max()))
        dx.Fail(id, Message(messageId, fallback));
    // Reached only with a valid number, since Fail does not return.
    value = static_cast<T>(number);
}
}  // namespace

void DdxInt(KvDataExchange& dx, int id, int& value)
{
    DdxNumber(dx, id, value, kIdsParseInt, "Wprowadź liczbę całkowitą.");
}

void DdxUInt(KvDataExchange& dx, int id, unsigned& value)
{
    DdxNumber(dx, id, value, kIdsParseUInt, "Wprowadź dodatnią liczbę całkowitą.");
}

namespace {
template <typename T>
void CheckRange(KvDataExchange& dx, int id, T value, T minimum, T maximum)
{
    // Only when reading. For example, DdvMinMaxUInt with 400, 0 and 365 fails, with %1 and %2
    // filled by 0 and 365.
    if (dx.Saving() && (value < minimum || value > maximum))
        dx.Fail(id, Message(kIdsParseIntRange, "Wprowadź liczbę całkowitą z zakresu od %1 do %2.")
                        .arg(minimum)
                        .arg(maximum));
}
}  // namespace

void DdvMinMaxInt(KvDataExchange& dx, int id, int value, int minimum, int maximum)
{
    CheckRange(dx, id, value, minimum, maximum);
}

void DdvMinMaxUInt(KvDataExchange& dx, int id, unsigned value, unsigned minimum, unsigned maximum)
{
    CheckRange(dx, id, value, minimum, maximum);
}

void KvSetDigitsOnly(QLineEdit* edit)
{
    // Empty text and digits only, with no sign. The validator belongs to the edit.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
}
