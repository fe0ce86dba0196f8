// What the settings windows build their templates from: the template's
// texts (a label without an id of its own keeps its text under the negated
// id of the control it names, a section caption under the negated id of its
// section's first control), section captions with their etched line,
// word-wrapped texts, buttons that do not take Enter, the OK and Cancel
// pair, the folder picker on a folder field, and the days fields that hold
// their number between 1 and 365 while it is typed.
#pragma once

#include <QString>

class KvDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

QString TemplateText(int templateId, int key);

// A caption followed by an etched line up to the right edge of `width`
// pixels, at `top` pixels; placed directly in pixels of `parent`.
QLabel* AddSectionCaption(QWidget* parent, const QString& text, int left, int top, int width);
QLabel* AddBuddyLabel(QWidget* parent, const QString& text, QWidget* buddy);
// A text that wraps its words and starts at the top left of its rectangle.
QLabel* NewWrappedLabel(const QString& text, QWidget* parent);
QPushButton* NewPushButton(const QString& text, QWidget* parent);
// OK (the default button, IDOK) and Cancel (IDCANCEL) side by side, OK's
// left edge at x (dialog units).
void AddOkCancel(KvDialog& dialog, int templateId, int x, int y);

// The folder picker (no title, no owner) on the edit's folder; a chosen
// folder replaces the edit's text.
void BrowseForFolder(QLineEdit* folder);

// The number a days field shows: the decimal number of `text` (empty: 0)
// held between 1 and 365.
int ClampedDays(const QString& text);
// Keeps the field's number between 1 and 365 as it is typed.
void HoldDaysInRange(QLineEdit* edit);
// A days field left empty shows 1.
void FillEmptyDays(QLineEdit* edit);
