// The archive settings: which messages the server keeps as EML files, the
// folder, whether and after how many days old ones are deleted, and the
// pattern of the file names, with the name the server would give a sample
// message. The dialog edits copies; the caller writes them back with
// SaveToSettings after OK. OK creates the folder when messages are archived.
#pragma once

#include "libraries/kvui/KvBandDialog.h"
#include "platform/win32/CStringT.h"

class CToolsFileSettings;
class KvHyperLink;

class CDlgSettingsArchive : public KvBandDialog {
public:
    static constexpr int kTemplateId = 208;
    enum ControlId {
        kBrowse = 1019,
        kOutgoing = 1021,
        kFolder = 1024,
        kInternalIncoming = 1026,
        kInsert = 1048,
        kBandFrame = 1084,
        kExample = 1085,
        kKindsIcon = 1086,
        kFolderIcon = 1087,
        kFormatIcon = 1088,
        kDeleteOld = 1089,
        kPattern = 1090,
        kDays = 1091,
        kDaysLabel = 1092,
        kFolderLabel = 1093,
        kPatternLabel = 1094,
        kExampleLabel = 1095,
        kHelpLink = 1112,
    };
    // The placeholder menu and its commands.
    static constexpr int kPlaceholderMenu = 211;
    enum CommandId { kInsertSender = 32976, kInsertRecipients = 32977, kInsertSubject = 32978 };

    CDlgSettingsArchive(const CToolsFileSettings& settings, QWidget* parent = nullptr);

    // The six settings; the pattern without the blanks around it, the
    // default pattern when that leaves nothing.
    void SaveToSettings(CToolsFileSettings& settings) const;

    void UpdateControls();
    void UpdateExample();
    void OnInsertPlaceholder();
    void OnBrowseFolder();
    void OnDaysKillFocus();

    // The file name the server gives a message of the sample sender,
    // recipient and subject under `pattern`.
    static CStringA ExampleFileName(const CStringA& pattern);

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;
    void onOK() override;

private:
    int m_outgoing;
    int m_internalIncoming;
    CStringA m_folder;
    int m_deleteOld;
    unsigned m_days;
    CStringA m_pattern;
    KvHyperLink* m_link;
};
