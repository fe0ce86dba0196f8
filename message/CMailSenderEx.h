// Resubmits a rebuilt TNEF message as a new message: the received header
// as it came (its Message-ID too; one is made only where there is none)
// with the marker X-Kv-Internal whose value only this installation can make
// for that Message-ID (CResubmissionToken), then the rebuilt TNEF stream as
// the body. To and Cc stay as they were received; the envelope (the
// received message's sender and recipients) goes in front of the message as
// the envelope lines of a pickup file (platform/cdo/PickupFile.h), so blind
// copies reach their recipients without being named anywhere.
//
// The file is written into the private folder Temp beside the processing
// library and submitted through a CDO message loaded from it with an ADO
// stream; when CDO fails, the file itself goes into the configuration's
// pickup folder. The file in Temp is removed on every path.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/KvFsPathT.h"
#include "base/KvMemoryBuffer.h"
#include "message/CInetMailHeader.h"
#include "platform/cdo/CdoInterfaces.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/CStringT.h"
#include "rules/CStrVectorT.h"
#include "sink/ServiceInterfaces.h"

class CMailSenderEx {
public:
    // `sender` and `recipients` are the received message's envelope; the
    // addresses are trimmed and lower-cased, empty ones left out. The
    // services may be null (no shared CDO configuration then). `tnefData`
    // is held, not copied, and let go once the message is written: a caller
    // that moves it in lets its memory go then.
    CMailSenderEx(const CRefCountPtr<CInetMailHeader>& header, CRefCountPtr<KvMemoryBuffer> tnefData,
                  const CComPtr<ILogFile>& logger, const CComPtr<IServicesContainer>& services, const CStringA& sender,
                  CStrVector recipients);
    CMailSenderEx(const CMailSenderEx&) = delete;
    CMailSenderEx& operator=(const CMailSenderEx&) = delete;
    virtual ~CMailSenderEx();

    // Submits the message; raises Error::KvException (or the COM error of
    // setting the configuration) when it could not be handed on.
    void Send();

    // The folder that holds messages while they are submitted.
    static KvFsPathA GetTemporaryFolder();

private:
    // The header of the new message, without the empty line that ends it.
    CStringA BuildHeader();
    // "<GUID@domain>" for a message without a Message-ID, with the sender's
    // domain.
    CStringA NewMessageId() const;
    // The configuration every message of the process is sent with: kept in
    // the services container, made and added on first use. Null when there
    // is none to be had.
    CComPtr<IConfiguration> GetConfiguration();
    // Through CDO; a COM error leaves as _com_error.
    void SubmitThroughCdo(const CStringA& path, const CComPtr<IMessage>& message);
    // The file into the pickup folder of the configuration.
    void CopyToPickupFolder(const CStringA& path, const CComPtr<IConfiguration>& configuration);

    CRefCountPtr<CInetMailHeader> m_header;
    CRefCountPtr<KvMemoryBuffer> m_data;
    KvFsPathA m_temporaryFolder;
    CComPtr<ILogFile> m_logger;
    CComPtr<IServicesContainer> m_services;
    CStringA m_sender;
    CStrVector m_recipients;
};
