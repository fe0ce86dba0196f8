/*
 * Helpers shared by the user-filter dialogs. They read texts from the dialog's template in the
 * resource store, place labels and buttons at dialog-unit rectangles, colour status lines, and cut
 * the filter-kind strip into icons.
 */
#include "admin/userfilters/DialogParts.h"

#include <QLabel>
#include <QPushButton>

#include "admin/userfilters/UserFilterResourceIds.h"
#include "libraries/kvui/KvDialog.h"
#include "libraries/kvui/KvImageStrip.h"
#include "libraries/kvui/KvResourceStore.h"

QString TemplateText(const KvDialog& dialog, int key)
{
    // The template is chosen by the dialog's template id, and an empty QString is passed as the
    // default text.
    return KvResourceStore::Instance().DialogText(dialog.TemplateId(), key, QString());
}

QLabel* PlaceText(KvDialog& dialog, int key, int x, int y, int width, int height, QWidget* buddy)
{
    auto* label = new QLabel(TemplateText(dialog, key), &dialog);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (buddy)
        label->setBuddy(buddy);
    // The dialog converts dialog units to pixels.
    label->setGeometry(dialog.units().Rect(x, y, width, height));
    return label;
}

QPushButton* PlaceButton(KvDialog& dialog, int id, int x, int y, int width, int height)
{
    auto* button = dialog.place(new QPushButton(TemplateText(dialog, id), &dialog), id, x, y, width, height);
    // Without autoDefault, Enter on a focused button does not trigger it; only the IDOK button is
    // default.
    button->setAutoDefault(false);
    if (id == IDOK) {
        button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, &dialog, &KvDialog::accept);
    } else if (id == IDCANCEL) {
        QObject::connect(button, &QPushButton::clicked, &dialog, &KvDialog::reject);
    }
    return button;
}

void ShowStatusText(QLabel* status, const QString& text, bool failure)
{
    QPalette palette = status->palette();
    // The normal colour comes from the parent, so a red failure text turns back when a later text
    // is not a failure.
    const QPalette normal = status->parentWidget() ? status->parentWidget()->palette() : QPalette();
    palette.setColor(QPalette::WindowText, failure ? QColor(240, 0, 0) : normal.color(QPalette::WindowText));
    status->setPalette(palette);
    status->setText(text);
}

std::vector<QIcon> FilterKindIcons()
{
    std::vector<QIcon> icons;
    // Each 16 x 16 piece of the strip, cut with the shared mask colour, becomes one icon in strip
    // order.
    for (const QPixmap& image : KvCutStrip(KvResourceStore::Instance().Bitmap(IDB_FILTER_KINDS), QSize(16, 16), 0x00FF00))
        icons.emplace_back(image);
    return icons;
}
