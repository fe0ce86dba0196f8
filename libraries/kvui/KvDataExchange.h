// Data exchange between a window's controls (found by id) and its fields:
// writeFields moves the fields into the controls, readFields takes the
// controls' values back and checks them. A failed check shows its message,
// puts the focus on the control and makes readFields return false, with
// the fields read so far changed and the rest untouched.
//
//   void exchangeFields(KvDataExchange& dx) override
//   {
//       DdxText(dx, 1005, m_name);
//       DdxUInt(dx, 1091, m_days);
//       DdvMinMaxUInt(dx, 1091, m_days, 0, 365);
//   }
#pragma once

#include <QString>
#include <functional>
#include <initializer_list>

#include "platform/win32/CStringT.h"

class QLineEdit;
class QWidget;

// String numbers of the standard data-exchange messages (the program's pack
// holds their texts).
constexpr int kIdsParseInt = 0xF110;
constexpr int kIdsParseIntRange = 0xF112;
constexpr int kIdsParseUInt = 0xF117;

class KvDataExchange {
public:
    KvDataExchange(QWidget* window, bool saving) : m_window(window), m_saving(saving) {}

    bool Saving() const { return m_saving; }
    QWidget* Window() const { return m_window; }
    // The control with `id`; a missing control is a programming error, raised.
    QWidget* Control(int id) const;

    // Shows `message`, focuses the control and ends the exchange.
    [[noreturn]] void Fail(int id, const QString& message) const;

    // Runs `exchange` in the given direction; false when a check failed.
    static bool Run(QWidget* window, bool saving, const std::function<void(KvDataExchange&)>& exchange);

private:
    QWidget* m_window;
    bool m_saving;
};

// Edits (single and multi-line), labels, editable combo boxes.
void DdxText(KvDataExchange& dx, int id, QString& value);
void DdxText(KvDataExchange& dx, int id, CStringA& value);
// Check boxes: 0 off, 1 on, 2 partly.
void DdxCheck(KvDataExchange& dx, int id, int& value);
void DdxCheck(KvDataExchange& dx, int id, bool& value);
// A radio group given by its buttons' ids in order: the index of the set
// button, -1 when none is set (and writing -1 clears the group).
void DdxRadio(KvDataExchange& dx, std::initializer_list<int> ids, int& value);
// A combo box's selected index, -1 for none.
void DdxComboIndex(KvDataExchange& dx, int id, int& value);
// Numbers in edits; text that is not a number fails with the standard message.
void DdxInt(KvDataExchange& dx, int id, int& value);
void DdxUInt(KvDataExchange& dx, int id, unsigned& value);
// Range checks after reading; they do nothing while writing.
void DdvMinMaxInt(KvDataExchange& dx, int id, int value, int minimum, int maximum);
void DdvMinMaxUInt(KvDataExchange& dx, int id, unsigned value, unsigned minimum, unsigned maximum);

// The text a control shows: an edit's content, a combo box's current text,
// a label's or button's caption, else the window title.
QString KvControlText(const QWidget* control);

// An edit that takes digits only.
void KvSetDigitsOnly(QLineEdit* edit);
