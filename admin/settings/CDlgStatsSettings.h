// The settings of the daily statistics files: which messages are counted,
// the folder, how many days the files are kept and the field separator.
// The dialog edits copies; the caller writes them back with SaveTo after
// OK. OK creates the folder (even when no messages are counted).
#pragma once

#include "libraries/kvui/KvBandDialog.h"
#include "platform/win32/CStringT.h"

class CToolsFileSettings;
class KvHyperLink;

class CDlgStatsSettings : public KvBandDialog {
public:
    static constexpr int kTemplateId = 132;
    enum ControlId {
        kBrowse = 1019,
        kOutgoing = 1021,
        kDays = 1023,
        kFolder = 1024,
        kHelpLink = 1025,
        kInternalIncoming = 1026,
        kSeparator = 1043,
        kBandFrame = 1074,
        kKindsIcon = 1075,
        kFolderIcon = 1076,
        kFolderLabel = 1119,
        kDaysLabel = 1120,
        kSeparatorLabel = 1121,
    };

    CDlgStatsSettings(const CToolsFileSettings& settings, QWidget* parent = nullptr);
    // The days field loses the focus while the window is destroyed: nothing
    // of the dialog runs then.
    ~CDlgStatsSettings() override;

    // The two kinds, the folder as typed, the days and the separator without
    // the blanks around it.
    void SaveTo(CToolsFileSettings& settings) const;

    void UpdateControls();
    void OnBrowseFolder();
    void OnDaysChange();
    void OnDaysKillFocus();

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;
    void onOK() override;

private:
    int m_outgoing;
    int m_internalIncoming;
    CStringA m_folder;
    unsigned m_days;
    CStringA m_separator;  // the text of the separator list
    KvHyperLink* m_link;
};
