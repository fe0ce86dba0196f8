// The settings of the log files: how much is written and how many days the
// files are kept. The folder is always the program's Logs folder: it is
// shown, opened on the desktop, and its files can be mailed to support.
// The dialog edits copies; the caller writes them back with SaveTo after OK.
#pragma once

#include "libraries/kvui/KvBandDialog.h"
#include "platform/win32/CStringT.h"

class CToolsFileSettings;
class KvHyperLink;

class CDlgLogFilesSettings : public KvBandDialog {
public:
    static constexpr int kTemplateId = 193;
    enum ControlId {
        kOpenFolder = 1019,
        kHelpLink = 1036,
        kSend = 1041,
        kLevel = 1043,
        kBandFrame = 1071,
        kFolder = 1072,
        kFolderIcon = 1097,
        kLevelIcon = 1088,
        kDaysIcon = 1090,
        kDays = 1099,
    };

    CDlgLogFilesSettings(const CToolsFileSettings& settings, QWidget* parent = nullptr);

    // The level and the days; never the folder.
    void SaveTo(CToolsFileSettings& settings) const;

    void OnOpenFolder();
    void OnSendToSupport();

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    int m_level;
    CStringA m_folder;
    int m_days;
    KvHyperLink* m_link;
};
