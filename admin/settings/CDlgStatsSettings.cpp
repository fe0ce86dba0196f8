/*
 * Edits the statistics settings: which kinds of message are counted, the folder, the days to keep
 * and the CSV separator. The constructor copies the values from CToolsFileSettings and builds the
 * controls, connecting them to UpdateControls and to the two handlers of the days field.
 * onInitDialog fills the separator list and selects the stored separator before the base
 * initialisation runs. onOK validates the fields, creates the folder, raises a zero day count to 1
 * and closes. SaveTo copies the fields back with the separator trimmed.
 */
#include "admin/settings/CDlgStatsSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

#include "admin/settings/SettingsControls.h"
#include "base/KvFolders.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"
#include "rules/CToolsFileSettings.h"

namespace {

enum ResourceId {
    kIdsBandTitle = 172,
    kIdsHelpPage = 173,
    kIdsHelpTip = 174,
    kIdsBadFolder = 225,
    kIdbBand = 195,
    kIdbKindsIcon = 197,
    kIdbFolderIcon = 198,
};
constexpr QRgb kIconMask = 0x00FF00;
constexpr QRgb kBandMask = 0xFFFFFF;
// The separators offered, each after a blank; "<TAB>" stands for a tab.
const char* const kSeparators[] = {" ;", " ,", " |", " #", " <TAB>"};

}  // namespace

CDlgStatsSettings::CDlgStatsSettings(const CToolsFileSettings& settings, QWidget* parent)
    : KvBandDialog(kTemplateId, parent),
      m_outgoing(settings.GetStatisticsOutgoing()),
      m_internalIncoming(settings.GetStatisticsInternalIncoming()),
      m_folder(settings.GetStatisticsFolder()),
      m_days(static_cast<unsigned>(settings.GetStatisticsDaysToKeep())),
      m_separator(settings.GetCsvSeparator())
{
    const auto text = [](int id) { return TemplateText(kTemplateId, id); };
    setWindowTitle(text(0));
    setTemplateSize(300, 197);
    place(new QWidget(this), kBandFrame, 0, 0, 300, 40)->hide();
    KvPictureStatic(this, kKindsIcon, kIdbKindsIcon, kIconMask)->move(units().X(7), units().Y(46));
    place(new QLabel(text(-kOutgoing), this), -1, 45, 47, 200, 8);
    auto* outgoing = place(new QCheckBox(text(kOutgoing), this), kOutgoing, 45, 59, 200, 10);
    auto* internal = place(new QCheckBox(text(kInternalIncoming), this), kInternalIncoming, 45, 71, 200, 10);

    KvPictureStatic(this, kFolderIcon, kIdbFolderIcon, kIconMask)->move(units().X(7), units().Y(90));
    auto* folder = place(new QLineEdit(this), kFolder, 45, 101, 189, 13);
    place(AddBuddyLabel(this, text(kFolderLabel), folder), kFolderLabel, 45, 91, 200, 8);
    auto* browse = place(NewPushButton(text(kBrowse), this), kBrowse, 238, 100, 55, 14);
    auto* days = place(new QLineEdit(this), kDays, 170, 119, 40, 13);
    KvSetDigitsOnly(days);
    place(AddBuddyLabel(this, text(kDaysLabel), days), kDaysLabel, 45, 121, 120, 8);
    auto* separator = place(new QComboBox(this), kSeparator, 170, 137, 60, 14);
    // The list is editable, so any separator can be typed. NoInsert keeps typed text out of the
    // list; DdxText reads the text itself.
    separator->setEditable(true);
    separator->setInsertPolicy(QComboBox::NoInsert);
    place(AddBuddyLabel(this, text(kSeparatorLabel), separator), kSeparatorLabel, 45, 140, 120, 8);

    m_link = place(new KvHyperLink(text(kHelpLink), this), kHelpLink, 7, 180, 150, 8);
    AddOkCancel(*this, kTemplateId, 189, 176);

    for (QCheckBox* box : {outgoing, internal})
        connectGuarded(box, &QCheckBox::toggled, [this](bool) { UpdateControls(); });
    connectGuarded(folder, &QLineEdit::textChanged, [this](const QString&) { UpdateControls(); });
    connectGuarded(browse, &QPushButton::clicked, [this](bool) { OnBrowseFolder(); });
    // Each change of the days text goes to OnDaysChange, which replaces a lone "0" with "1".
    connectGuarded(days, &QLineEdit::textChanged, [this](const QString&) { OnDaysChange(); });
    connectGuarded(days, &QLineEdit::editingFinished, [this] { OnDaysKillFocus(); });
}

// This removes every connection from the days field to this dialog, both the textChanged and the
// editingFinished handler.
CDlgStatsSettings::~CDlgStatsSettings() { disconnect(item<QLineEdit>(kDays), nullptr, this, nullptr); }

void CDlgStatsSettings::onInitDialog()
{
    // Unlike the archive dialog, the link, the band and the separator list are set up before
    // KvBandDialog::onInitDialog runs.
    m_link->Attach();
    m_link->SetURL(KvString(kIdsHelpPage), KvString(kIdsHelpTip));
    initBand(kBandFrame, KvString(kIdsBandTitle), kIdbBand, kBandMask);

    // The stored separator's entry, found by its whole text: a separator
    // that is not offered gets an entry of its own.
    auto* separators = item<QComboBox>(kSeparator);
    for (const char* entry : kSeparators)
        separators->addItem(QString::fromLatin1(entry));
    // For example, a stored ";" becomes " ;" and matches entry 0. A stored "~" becomes " ~", is
    // not found, and is appended as entry 5.
    const QString current = " " + QStringFromAnsi(m_separator);
    int index = separators->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        index = separators->count();
        separators->addItem(current);
    }
    separators->setCurrentIndex(index);
    // m_separator now holds the same blank-prefixed text as the list entry that exchangeFields
    // will see.
    m_separator = AnsiFromQString(current);

    KvBandDialog::onInitDialog();
    UpdateControls();
}

void CDlgStatsSettings::exchangeFields(KvDataExchange& dx)
{
    DdxCheck(dx, kOutgoing, m_outgoing);
    DdxCheck(dx, kInternalIncoming, m_internalIncoming);
    DdxText(dx, kFolder, m_folder);
    DdxUInt(dx, kDays, m_days);
    // The server keeps the days as a signed number.
    DdvMinMaxUInt(dx, kDays, m_days, 0, std::numeric_limits<int>::max());
    DdxText(dx, kSeparator, m_separator);
}

void CDlgStatsSettings::UpdateControls()
{
    // Counting is on when either kind of message is checked.
    const bool counted = item<QCheckBox>(kOutgoing)->isChecked() || item<QCheckBox>(kInternalIncoming)->isChecked();
    for (int id : {kFolderLabel, kFolder, kBrowse, kDaysLabel, kDays, kSeparatorLabel, kSeparator})
        item(id)->setEnabled(counted);
    // As in the archive dialog, OK depends only on the folder text.
    item(IDOK)->setEnabled(!item<QLineEdit>(kFolder)->text().isEmpty());
}

void CDlgStatsSettings::OnBrowseFolder() { BrowseForFolder(item<QLineEdit>(kFolder)); }

void CDlgStatsSettings::OnDaysChange()
{
    auto* days = item<QLineEdit>(kDays);
    // Only the exact text "0" is replaced. A text such as "00" stays as typed, and onOK raises it
    // to 1.
    if (days->text() == "0")
        days->setText("1");
}

void CDlgStatsSettings::OnDaysKillFocus() { FillEmptyDays(item<QLineEdit>(kDays)); }

void CDlgStatsSettings::onOK()
{
    if (!readFields())
        return;
    // If the folder cannot be created, a message is shown and the dialog stays open with the
    // fields as read.
    if (!CreateDirectoryTree(m_folder)) {
        KvMessageBox(KvString(kIdsBadFolder), MB_OK, QString(), this);
        return;
    }
    // DdxUInt accepts 0, for example from "00", so the count is raised to at least 1 here.
    if (m_days < 1)
        m_days = 1;
    // writeFields shows the corrected count. done(IDOK) then closes the dialog directly, without
    // calling KvBandDialog::onOK.
    writeFields();
    done(IDOK);
}

void CDlgStatsSettings::SaveTo(CToolsFileSettings& settings) const
{
    settings.SetStatisticsInternalIncoming(m_internalIncoming);
    settings.SetStatisticsOutgoing(m_outgoing);
    settings.SetStatisticsFolder(m_folder);
    settings.SetStatisticsDaysToKeep(static_cast<int>(m_days));
    // The member is const here, so a copy is trimmed; for example, " <TAB>" is saved as "<TAB>".
    CStringA separator = m_separator;
    settings.SetCsvSeparator(separator.Trim());
}
