// Mail to support: every file of the log folder in one zip, sent with the
// administrator's note to the support address through the local mail
// system. The dialog ends with OK once the mail system took the message;
// the zip lives in the program's private temporary folder only while it is
// sent.
#pragma once

#include "libraries/kvui/KvBandDialog.h"
#include "platform/win32/CStringT.h"

class CDlgEmailToSupport : public KvBandDialog {
public:
    static constexpr int kTemplateId = 227;
    enum ControlId {
        kSend = 1019,
        kSubject = 1023,
        kAttachment = 1024,
        kNote = 1124,
        kTo = 1125,
        kBandFrame = 1126,
        kFrom = 1127,
    };

    CDlgEmailToSupport(const CStringA& logsFolder, QWidget* parent = nullptr);

    void SendLogsToSupport();

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    CStringA m_logsFolder;
    QString m_from;
    QString m_to;
    QString m_subject;
    QString m_note;
};
