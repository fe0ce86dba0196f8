// Small pieces the user-filter dialogs are built from: texts of their
// templates, word-wrapped texts and buttons placed in dialog units, and the
// pictures of the filter kinds.
#pragma once

#include <QIcon>
#include <QString>
#include <vector>

class KvDialog;
class QLabel;
class QPushButton;
class QWidget;

// Text `key` of the dialog's template (0 the caption, a control id its text;
// texts without a control of their own have keys of their own, see each
// dialog).
QString TemplateText(const KvDialog& dialog, int key);

// A word-wrapped text with template text `key`; a label of `buddy` when
// one is given (its mnemonic then moves the focus there).
QLabel* PlaceText(KvDialog& dialog, int key, int x, int y, int width, int height, QWidget* buddy = nullptr);

// A push button with the template text of `id`. IDOK is the default button
// and accepts the dialog, IDCANCEL rejects it; other buttons never act on
// Enter.
QPushButton* PlaceButton(KvDialog& dialog, int id, int x, int y, int width = 50, int height = 14);

// Puts `text` into a status line: red when it tells of a failure.
void ShowStatusText(QLabel* status, const QString& text, bool failure);

// The 16 x 16 pictures of the user-filter kinds, in the order of their strip.
std::vector<QIcon> FilterKindIcons();
