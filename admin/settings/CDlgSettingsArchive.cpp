/*
 * Edits the archive settings. The constructor copies six values from CToolsFileSettings into
 * fields and builds three sections: the kinds of message, the folder with the delete-old option
 * and the day count, and the file-name pattern with a placeholder menu and an example name.
 * Toggles and edits are connected to UpdateControls, which enables controls, and to UpdateExample,
 * which redraws the sample name. onOK reads the fields back and creates the folder when anything
 * is archived. SaveToSettings then copies the fields into the settings, with a blank pattern
 * replaced by the default.
 */
#include "admin/settings/CDlgSettingsArchive.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "admin/settings/SettingsControls.h"
#include "base/KvFolders.h"
#include "libraries/kvui/KvButtonEx.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvMenu.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"
#include "rules/ArchiveFileName.h"
#include "rules/CToolsFileSettings.h"

namespace {

enum ResourceId {
    kIdsSampleSender = 131,
    kIdsBandTitle = 185,
    kIdsBadFolder = 187,
    kIdsSampleSubject = 191,
    kIdsSampleRecipient = 192,
    kIdsHelpPage = 209,
    kIdbKindsIcon = 197,
    kIdbFolderIcon = 198,
    kIdbBand = 209,
    kIdbFormatIcon = 210,
    kIdiInsert = 213,
};
constexpr QRgb kIconMask = 0x00FF00;
constexpr QRgb kBandMask = 0xFFFFFF;
// Kit alignment 2: the icon at the button's right edge, the text left of it.
constexpr int kImageRight = 2;

// The parameter is taken by value, so the caller's pattern stays as it is. Trim changes this local
// copy, and the trimmed copy is what gets returned. For example, "  [sender] " gives "[sender]",
// while "   " trims to nothing and gives kDefaultArchiveFileNamePattern.
CStringA PatternOrDefault(CStringA pattern)
{
    return pattern.Trim().IsEmpty() ? CStringA(CToolsFileSettings::kDefaultArchiveFileNamePattern) : pattern;
}

}  // namespace

CDlgSettingsArchive::CDlgSettingsArchive(const CToolsFileSettings& settings, QWidget* parent)
    : KvBandDialog(kTemplateId, parent),
      m_outgoing(settings.GetArchiveOutgoing()),
      m_internalIncoming(settings.GetArchiveInternalIncoming()),
      m_folder(settings.GetArchiveFolder()),
      m_deleteOld(settings.GetArchiveDeleteOld()),
      m_days(static_cast<unsigned>(settings.GetArchiveDaysToKeep())),
      m_pattern(settings.GetArchiveFileNamePattern())
{
    const auto text = [](int id) { return TemplateText(kTemplateId, id); };
    setWindowTitle(text(0));
    setTemplateSize(300, 289);
    place(new QWidget(this), kBandFrame, 0, 0, 300, 50)->hide();
    const int right = units().X(293);
    // Each section puts a caption at the left margin, stretched to the right edge; its text is
    // stored under the negated icon id. The section's icon goes 12 units below the caption.
    const auto section = [&](int iconId, int bitmapId, int y) {
        AddSectionCaption(this, text(-iconId), units().X(7), units().Y(y), right);
        KvPictureStatic(this, iconId, bitmapId, kIconMask)->move(units().X(7), units().Y(y + 12));
    };

    section(kKindsIcon, kIdbKindsIcon, 54);
    // The id -1 leaves this label out of item lookups; its text is stored under -kOutgoing.
    place(new QLabel(text(-kOutgoing), this), -1, 45, 67, 200, 8);
    auto* outgoing = place(new QCheckBox(text(kOutgoing), this), kOutgoing, 45, 79, 200, 10);
    auto* internal = place(new QCheckBox(text(kInternalIncoming), this), kInternalIncoming, 45, 91, 200, 10);

    section(kFolderIcon, kIdbFolderIcon, 106);
    auto* folder = place(new QLineEdit(this), kFolder, 45, 129, 189, 13);
    place(AddBuddyLabel(this, text(kFolderLabel), folder), kFolderLabel, 45, 119, 200, 8);
    auto* browse = place(NewPushButton(text(kBrowse), this), kBrowse, 238, 128, 55, 14);
    auto* deleteOld = place(new QCheckBox(text(kDeleteOld), this), kDeleteOld, 45, 149, 128, 10);
    auto* days = place(new QLineEdit(this), kDays, 175, 147, 30, 13);
    KvSetDigitsOnly(days);
    HoldDaysInRange(days);
    place(new QLabel(text(kDaysLabel), this), kDaysLabel, 209, 149, 40, 8);

    section(kFormatIcon, kIdbFormatIcon, 168);
    auto* pattern = place(new QLineEdit(this), kPattern, 45, 191, 189, 13);
    pattern->setPlaceholderText(CToolsFileSettings::kDefaultArchiveFileNamePattern);
    place(AddBuddyLabel(this, text(kPatternLabel), pattern), kPatternLabel, 45, 181, 200, 8);
    auto* insert = place(new Button::KvButtonEx(text(kInsert), this), kInsert, 238, 190, 55, 14);
    insert->SetFlat(false);
    place(new QLabel(text(kExampleLabel), this), kExampleLabel, 45, 210, 200, 8);
    place(new QLineEdit(this), kExample, 45, 220, 248, 13)->setReadOnly(true);

    m_link = place(new KvHyperLink(text(kHelpLink), this), kHelpLink, 7, 272, 150, 8);
    AddOkCancel(*this, kTemplateId, 189, 268);

    // Ticking or clearing any of the three boxes re-runs UpdateControls, so the folder, days and
    // pattern controls follow the boxes at once.
    for (QCheckBox* box : {outgoing, internal, deleteOld})
        connectGuarded(box, &QCheckBox::toggled, [this](bool) { UpdateControls(); });
    connectGuarded(folder, &QLineEdit::textChanged, [this](const QString&) { UpdateControls(); });
    // Each edit of the pattern, including one made by OnInsertPlaceholder, refreshes the example
    // name.
    connectGuarded(pattern, &QLineEdit::textChanged, [this](const QString&) { UpdateExample(); });
    connectGuarded(browse, &QPushButton::clicked, [this](bool) { OnBrowseFolder(); });
    connectGuarded(insert, &QToolButton::clicked, [this](bool) { OnInsertPlaceholder(); });
    // When editing of the days field ends, FillEmptyDays runs on it.
    connectGuarded(days, &QLineEdit::editingFinished, [this] { OnDaysKillFocus(); });
}

void CDlgSettingsArchive::onInitDialog()
{
    KvBandDialog::onInitDialog();
    initBand(kBandFrame, KvString(kIdsBandTitle), kIdbBand, kBandMask);
    auto* insert = item<Button::KvButtonEx>(kInsert);
    insert->SetIcons(kIdiInsert);
    // kImageRight puts the insert icon at the right edge, with the caption to its left.
    insert->SetImageAlignment(kImageRight);
    m_link->Attach();
    m_link->SetURL(KvString(kIdsHelpPage));
    // Both refreshes run once, so the enabled states and the example match the loaded values
    // before the first edit.
    UpdateControls();
    UpdateExample();
}

void CDlgSettingsArchive::exchangeFields(KvDataExchange& dx)
{
    DdxCheck(dx, kOutgoing, m_outgoing);
    DdxCheck(dx, kInternalIncoming, m_internalIncoming);
    DdxText(dx, kFolder, m_folder);
    DdxCheck(dx, kDeleteOld, m_deleteOld);
    DdxUInt(dx, kDays, m_days);
    DdxText(dx, kPattern, m_pattern);
}

void CDlgSettingsArchive::UpdateControls()
{
    // Archiving is on when either kind of message is checked.
    const bool archived = item<QCheckBox>(kOutgoing)->isChecked() || item<QCheckBox>(kInternalIncoming)->isChecked();
    // The day count is used only when both archiving and deleting old files are on.
    item(kDays)->setEnabled(archived && item<QCheckBox>(kDeleteOld)->isChecked());
    for (int id : {kFolder, kBrowse, kDeleteOld, kDaysLabel, kPattern, kInsert, kExample, kFolderLabel, kPatternLabel,
                   kExampleLabel})
        item(id)->setEnabled(archived);
    // OK depends only on whether the folder text is empty, even when nothing is archived.
    item(IDOK)->setEnabled(!item<QLineEdit>(kFolder)->text().isEmpty());
}

CStringA CDlgSettingsArchive::ExampleFileName(const CStringA& pattern)
{
    // The pattern goes through PatternOrDefault, so a blank pattern still shows a name. The sample
    // sender, subject and recipient texts are converted to ANSI, and kArchiveFileExtension is
    // appended to the title.
    return ArchiveFileTitle(PatternOrDefault(pattern), AnsiFromQString(KvString(kIdsSampleSender)),
                            AnsiFromQString(KvString(kIdsSampleSubject)),
                            AnsiFromQString(KvString(kIdsSampleRecipient))) +
           kArchiveFileExtension;
}

void CDlgSettingsArchive::UpdateExample()
{
    const CStringA pattern = AnsiFromQString(item<QLineEdit>(kPattern)->text());
    item<QLineEdit>(kExample)->setText(QStringFromAnsi(ExampleFileName(pattern)));
}

void CDlgSettingsArchive::OnInsertPlaceholder()
{
    KvMenu menu(nullptr, kIconMask);
    menu.SetResourceIds(kPlaceholderMenu, 0);
    // If the menu fails to load or has no first submenu, nothing is shown.
    QMenu* popup = menu.Load() ? menu.GetSubMenu(0) : nullptr;
    if (!popup)
        return;
    const QWidget* insert = item(kInsert);
    // The popup opens at the top right corner of the insert button.
    const QAction* chosen = KvUi().PopupMenu(*popup, insert->mapToGlobal(QPoint(insert->width(), 0)));
    // The chosen action's data is matched against the three command ids. Its placeholder text is
    // appended to the end of the pattern, not at the cursor. A dismissed menu gives a null action,
    // which leaves the pattern unchanged.
    const std::pair<int, const char*> placeholders[] = {
        {kInsertSender, "[sender]"}, {kInsertRecipients, "[recipients]"}, {kInsertSubject, "[subject]"}};
    for (const auto& [command, placeholder] : placeholders)
        if (chosen && chosen->data().toInt() == command) {
            auto* pattern = item<QLineEdit>(kPattern);
            pattern->setText(pattern->text() + placeholder);
        }
}

void CDlgSettingsArchive::OnBrowseFolder() { BrowseForFolder(item<QLineEdit>(kFolder)); }

void CDlgSettingsArchive::OnDaysKillFocus() { FillEmptyDays(item<QLineEdit>(kDays)); }

void CDlgSettingsArchive::onOK()
{
    // If the controls fail validation, the dialog stays open.
    if (!readFields())
        return;
    // The folder tree is created only when some kind of message is archived. If creation fails, a
    // message is shown and the dialog stays open.
    if ((m_outgoing || m_internalIncoming) && !CreateDirectoryTree(m_folder)) {
        KvMessageBox(KvString(kIdsBadFolder), MB_OK, QString(), this);
        return;
    }
    KvBandDialog::onOK();
}

void CDlgSettingsArchive::SaveToSettings(CToolsFileSettings& settings) const
{
    settings.SetArchiveOutgoing(m_outgoing);
    settings.SetArchiveInternalIncoming(m_internalIncoming);
    settings.SetArchiveFolder(m_folder);
    settings.SetArchiveDeleteOld(m_deleteOld);
    // The unsigned day count is cast back to the int that the settings hold.
    settings.SetArchiveDaysToKeep(static_cast<int>(m_days));
    // The pattern is stored trimmed, or as the default pattern when trimming leaves nothing.
    settings.SetArchiveFileNamePattern(PatternOrDefault(m_pattern));
}
