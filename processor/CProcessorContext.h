// The per-message context of the processing library: the sink's services
// container and log, the message's statistics values, the sender's
// directory record and the MAPI initialiser. Every object working on the
// message holds it through a CRefCountPtr.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "message/tnef/IRtfCompressorContext.h"
#include "message/tnef/MAPIInitializer.h"
#include "platform/com/ComPtr.h"
#include "processor/CStatsEntry.h"
#include "rules/ad/CUserAdData.h"
#include "sink/ServiceInterfaces.h"

class CProcessorContext : public CRefCountedT<FreeThreadedModel>, public IRtfCompressorContext {
public:
    // Takes the log service from the container and lets it rotate once. A
    // container without a log (or no container) gets a log that discards
    // every line, so no caller has to test for one.
    explicit CProcessorContext(const CComPtr<IServicesContainer>& services);
    CProcessorContext(const CProcessorContext&) = delete;
    CProcessorContext& operator=(const CProcessorContext&) = delete;
    ~CProcessorContext() override;

    // New references; the container may be null, the logger never is.
    CComPtr<IServicesContainer> GetServicesContainer() const { return m_services; }
    CComPtr<ILogFile> GetLogger() override { return m_logger; }

    // A record for the sender (not loaded yet), replacing an earlier one.
    CRefCountPtr<AD::CUserAdData> CreateSenderAdData(const CStringA& smtpAddress, const CStringW& x500Address);
    // Null until CreateSenderAdData.
    CRefCountPtr<AD::CUserAdData> GetSenderAdData() const { return m_senderAdData; }

    // Made on the first call, the same one afterwards.
    CRefCountPtr<CMAPIInitializer> GetMapiInitializer() override;

    // The size of the message in hand: what its processing may hold grows
    // with it.
    void SetMessageSize(size_t bytes) { m_messageSize = bytes; }
    // What a message may hold is 3 bytes per byte and 100 MiB more. The
    // message's own copies (as received, its TNEF stream, the property
    // list, the rebuilt copy) take nearly all of the 3 in `serve`, and each
    // byte of body text (RTF text, HTML made of plain text) costs about 5
    // while it is footed (the text, its UTF-16 copy and the finder's, or the
    // text written back): the text gets a fixed share of the 100 MiB and a
    // little of the rest.
    size_t GetMaxBodyTextSize() override;

    CStatsEntry& GetStatsEntry() { return m_statsEntry; }

private:
    // Released in the reverse order: MAPI, sender, logger, statistics, container.
    CComPtr<IServicesContainer> m_services;
    CStatsEntry m_statsEntry;
    CComPtr<ILogFile> m_logger;
    CRefCountPtr<AD::CUserAdData> m_senderAdData;
    CRefCountPtr<CMAPIInitializer> m_mapiInitializer;
    size_t m_messageSize = 0;
};

using CProcessorContextPtr = CRefCountPtr<CProcessorContext>;
