/*
 * Builds the pieces the settings dialogs share: texts looked up in a template's resources,
 * captions with an etched line, wrapped labels, buttons that leave Enter to the default button, an
 * OK and Cancel pair wired to accept and reject, a folder picker that fills an edit, and days
 * fields whose number is clamped on every change.
 */
#include "admin/settings/SettingsControls.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "libraries/kvui/KvDialog.h"
#include "libraries/kvui/KvDlgFsFolderPicker.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"

namespace {
constexpr int kMinimumDays = 1;
constexpr int kMaximumDays = 365;
}  // namespace

// A key the template has no text for yields QString(), so the control shows an empty text rather
// than failing.
QString TemplateText(int templateId, int key) { return KvResourceStore::Instance().DialogText(templateId, key, QString()); }

QLabel* AddSectionCaption(QWidget* parent, const QString& text, int left, int top, int width)
{
    auto* caption = new QLabel(text, parent);
    caption->adjustSize();
    caption->move(left, top);
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The line starts 6 pixels past the caption and is centred on its height; for a caption whose
    // right edge is at 80 and a width of 300 it runs from 86, 214 pixels wide. A caption reaching
    // past `width` gives a line of width 0.
    const int lineLeft = caption->geometry().right() + 6;
    line->setGeometry(lineLeft, top + caption->height() / 2 - 1, std::max(width - lineLeft, 0), 2);
    return caption;
}

QLabel* AddBuddyLabel(QWidget* parent, const QString& text, QWidget* buddy)
{
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

QLabel* NewWrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* NewPushButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    // With autoDefault off, a focused button does not become the default, so Enter still goes to
    // the dialog's default button.
    button->setAutoDefault(false);
    return button;
}

void AddOkCancel(KvDialog& dialog, int templateId, int x, int y)
{
    auto* ok = dialog.place(new QPushButton(TemplateText(templateId, IDOK), &dialog), IDOK, x, y, 50, 14);
    ok->setDefault(true);
    // Cancel starts 54 units right of OK, leaving 4 units between the two 50-unit buttons.
    auto* cancel = dialog.place(NewPushButton(TemplateText(templateId, IDCANCEL), &dialog), IDCANCEL, x + 54, y, 50, 14);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &KvDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &KvDialog::reject);
}

void BrowseForFolder(QLineEdit* folder)
{
    KvDlgFsFolderPicker picker;
    picker.SetInitialFolder(AnsiFromQString(folder->text()));
    // Cancelling the picker leaves the edit's text as it was.
    if (picker.DoModal())
        folder->setText(QStringFromAnsi(picker.GetSelectedFolder()));
}

int ClampedDays(const QString& text)
{
    bool ok = false;
    const qlonglong days = text.toLongLong(&ok, 10);
    // Digits too many for a number are far above the limit.
    if (!ok)
        return text.isEmpty() ? kMinimumDays : kMaximumDays;
    // Traced: "0" gives 1, "7" gives 7, "400" gives 365, "" gives 1, and any text that is not a
    // number, such as "abc", gives 365.
    return static_cast<int>(std::clamp<qlonglong>(days, kMinimumDays, kMaximumDays));
}

void HoldDaysInRange(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) {
        const QString held = QString::number(ClampedDays(text));
        // setText raises textChanged once more, but the text then equals its held form and the
        // handler stops; clearing the field makes it show 1 at once.
        if (held != text)
            edit->setText(held);
    });
}

void FillEmptyDays(QLineEdit* edit)
{
    if (edit->text().isEmpty())
        edit->setText(QString::number(kMinimumDays));
}
