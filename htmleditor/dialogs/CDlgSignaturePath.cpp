/*
 * Asks for the HTML and plain-text template paths. Both browse edits send their button presses to
 * Browse with their control id. Browse opens a save dialog seeded with the current path and adds a
 * default extension. It stores the result in the matching member and pushes the members back into
 * the edits. exchangeFields binds both members to their edits in both directions. onOK reads and
 * trims them, asks for confirmation when either is empty, and closes with IDOK.
 */
#include "htmleditor/dialogs/CDlgSignaturePath.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "htmleditor/ui/EditBrowseCtrl.h"
#include "libraries/kvui/KvFileFilter.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

namespace UI {

CDlgSignaturePath::CDlgSignaturePath(const CStringA& htmlPath, const CStringA& textPath, QWidget* parent)
    : KvDialog(kTemplateId, parent), m_htmlPath(htmlPath), m_textPath(textPath)
{
    setWindowTitle(KvString(121));
    setTemplateSize(300, 96);
    auto* htmlLabel = new QLabel(QStringLiteral("Disclaimer file formatted in &HTML:"), this);
    htmlLabel->setGeometry(units().Rect(7, 7, 286, 8));
    auto* html = place(new CEditBrowseCtrl(this), kHtmlEdit, 7, 17, 286, 14);
    htmlLabel->setBuddy(html);
    auto* textLabel = new QLabel(QStringLiteral("Disclaimer file formatted in plain &text:"), this);
    textLabel->setGeometry(units().Rect(7, 39, 286, 8));
    auto* text = place(new CEditBrowseCtrl(this), kTextEdit, 7, 49, 286, 14);
    textLabel->setBuddy(text);
    auto* save = place(new QPushButton(QStringLiteral("Save"), this), IDOK, 189, 75, 50, 14);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &QDialog::accept);
    auto* cancel = place(new QPushButton(QStringLiteral("Cancel"), this), IDCANCEL, 243, 75, 50, 14);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // One handler serves both edits; the id passed to it tells which field to update.
    for (CEditBrowseCtrl* edit : {html, text}) {
        edit->EnableFileBrowseButton();
        edit->SetBrowseHandler([this](int id) { Browse(id); });
    }
}

void CDlgSignaturePath::exchangeFields(KvDataExchange& dx)
{
    DdxText(dx, kHtmlEdit, m_htmlPath);
    DdxText(dx, kTextEdit, m_textPath);
}

void CDlgSignaturePath::Browse(int controlId)
{
    const bool isHtml = controlId == kHtmlEdit;
    // A reference, so the assignment below updates the member for the edit that asked.
    CStringA& field = isHtml ? m_htmlPath : m_textPath;
    QString chosen = KvUi().SaveFileName(this, QString(), QStringFromAnsi(field),
                                         KvQtFileFilter(KvString(isHtml ? 138 : 139)));
    // Cancelling the save dialog leaves the field unchanged.
    if (chosen.isEmpty())
        return;
    // The default extension, as the system's Save As dialog adds it.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += isHtml ? QStringLiteral(".html") : QStringLiteral(".txt");
    field = AnsiFromQString(chosen);
    // Writes both members into their edits, so the chosen path shows at once.
    writeFields();
}

void CDlgSignaturePath::onOK()
{
    // A failed read leaves the dialog open.
    if (!readFields())
        return;
    m_htmlPath.Trim();
    m_textPath.Trim();
    // The question is asked when either path is empty, or both are; any answer but Yes keeps the
    // dialog open.
    if ((m_htmlPath.IsEmpty() || m_textPath.IsEmpty()) &&
        KvMessageBox(KvString(140), MB_YESNO | MB_ICONQUESTION, QString(), this) != IDYES)
        return;
    done(IDOK);
}

}  // namespace UI
