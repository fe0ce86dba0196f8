/*
 * Copies the level, the folder and the days from the settings at construction and edits those
 * copies through exchangeFields. onInitDialog fills the level list before the base class runs.
 * SaveTo writes only the level and the days back, so the folder is shown and used but never
 * changed. The Open and Send buttons act on that folder: one opens it on the desktop, the other
 * runs the support mail dialog on it.
 */
#include "admin/settings/CDlgLogFilesSettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "admin/settings/CDlgEmailToSupport.h"
#include "admin/settings/SettingsControls.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"
#include "rules/CToolsFileSettings.h"

namespace {

enum ResourceId {
    kIdsHelpTip = 110,
    kIdsHelpPage = 168,
    kIdsBandTitle = 169,
    kIdsNormal = 170,
    kIdsDetailed = 171,
    kIdbBand = 194,
    kIdbFolderIcon = 198,
    kIdbLevelIcon = 215,
    kIdbDaysIcon = 214,
};
constexpr QRgb kIconMask = 0x00FF00;
constexpr QRgb kBandMask = 0xFFFFFF;

}  // namespace

CDlgLogFilesSettings::CDlgLogFilesSettings(const CToolsFileSettings& settings, QWidget* parent)
    : KvBandDialog(kTemplateId, parent),
      m_level(settings.GetLogLevel()),
      m_folder(settings.GetLogsFolder()),
      m_days(settings.GetLogDaysToKeep())
{
    const auto text = [](int id) { return TemplateText(kTemplateId, id); };
    setWindowTitle(text(0));
    setTemplateSize(300, 197);
    place(new QWidget(this), kBandFrame, 0, 0, 300, 40)->hide();

    // The icons are moved rather than placed, so their template position is converted through
    // units().
    KvPictureStatic(this, kFolderIcon, kIdbFolderIcon, kIconMask)->move(units().X(7), units().Y(46));
    auto* folder = place(new QLineEdit(this), kFolder, 45, 57, 189, 13);
    folder->setReadOnly(true);
    place(AddBuddyLabel(this, text(-kFolder), folder), -1, 45, 47, 200, 8);
    auto* open = place(NewPushButton(text(kOpenFolder), this), kOpenFolder, 238, 56, 55, 14);

    KvPictureStatic(this, kLevelIcon, kIdbLevelIcon, kIconMask)->move(units().X(7), units().Y(78));
    auto* level = place(new QComboBox(this), kLevel, 170, 79, 80, 14);
    place(AddBuddyLabel(this, text(-kLevel), level), -1, 45, 82, 120, 8);
    KvPictureStatic(this, kDaysIcon, kIdbDaysIcon, kIconMask)->move(units().X(7), units().Y(108));
    auto* days = place(new QLineEdit(this), kDays, 170, 109, 40, 13);
    KvSetDigitsOnly(days);
    // Besides these input limits, exchangeFields checks 0 to 365 when reading, so 400 fails there.
    HoldDaysInRange(days);
    place(AddBuddyLabel(this, text(-kDays), days), -1, 45, 111, 120, 8);

    auto* send = place(NewPushButton(text(kSend), this), kSend, 238, 138, 55, 14);
    place(AddBuddyLabel(this, text(-kSend), send), -1, 45, 141, 190, 8);
    m_link = place(new KvHyperLink(text(kHelpLink), this), kHelpLink, 7, 180, 150, 8);
    AddOkCancel(*this, kTemplateId, 189, 176);

    connectGuarded(open, &QPushButton::clicked, [this](bool) { OnOpenFolder(); });
    connectGuarded(send, &QPushButton::clicked, [this](bool) { OnSendToSupport(); });
}

void CDlgLogFilesSettings::onInitDialog()
{
    initBand(kBandFrame, KvString(kIdsBandTitle), kIdbBand, kBandMask);
    m_link->Attach();
    m_link->SetURL(KvString(kIdsHelpPage), KvString(kIdsHelpTip));
    auto* level = item<QComboBox>(kLevel);
    // m_level is an index into these entries, 0 for the first and 1 for the second, and SaveTo
    // passes it to SetLogLevel as is.
    level->addItem(KvString(kIdsNormal));
    level->addItem(KvString(kIdsDetailed));
    KvBandDialog::onInitDialog();
    // Reading right after the base call loads the members back from the controls it just filled.
    readFields();
}

void CDlgLogFilesSettings::exchangeFields(KvDataExchange& dx)
{
    DdxComboIndex(dx, kLevel, m_level);
    DdxText(dx, kFolder, m_folder);
    DdxInt(dx, kDays, m_days);
    DdvMinMaxInt(dx, kDays, m_days, 0, 365);
}

void CDlgLogFilesSettings::SaveTo(CToolsFileSettings& settings) const
{
    settings.SetLogLevel(m_level);
    // m_folder is deliberately not written back.
    settings.SetLogDaysToKeep(m_days);
}

void CDlgLogFilesSettings::OnOpenFolder()
{
    KvOpenFolderOrSay(QStringFromAnsiPath(m_folder), this);
}

void CDlgLogFilesSettings::OnSendToSupport()
{
    // The support dialog is modal; its result is not used, and this dialog stays open after it
    // closes.
    CDlgEmailToSupport dialog(m_folder, nullptr);
    KvUi().RunModal(dialog);
}
