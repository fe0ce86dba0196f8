// The processor object: one per message. ProcessMessage runs the road of the
// message: classify it, open its content as a CDO message, look up the
// sender, select the rules, insert the footers, then write the statistics
// row and the archive copy. It is the library's one exception boundary: a
// message it cannot process is left as it came, with an error line.
#pragma once

#include <memory>
#include <string>

#include "base/CRefCountPtr.h"
#include "base/KvFsPathT.h"
#include "message/CInetMailHeader.h"
#include "platform/cdo/CdoInterfaces.h"
#include "platform/com/ContentBuffer.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ObjectRoot.h"
#include "processor/CProcessorContext.h"
#include "processor/IPostCategorizeProc.h"
#include "rules/CRuleSelectionTrackItemNode.h"
#include "rules/CSettingsRules.h"

class CPostCategorizeProc : public CComObjectRootEx<CComMultiThreadModel>, public IPostCategorizeProc {
public:
    KV_COM_INTERFACES(IPostCategorizeProc)

    // A new processor at reference count 0; E_POINTER for a null out
    // argument, E_OUTOFMEMORY (null out) when it cannot be made.
    static HRESULT CreateInstance(IPostCategorizeProc** processor);

    // 0: done with the message (the sink marks it processed); 1: not
    // processed (no message, a skipped status or class, or an error).
    int ProcessMessage(IServicesContainer* services, IMailMsgProperties* message, IMailTransportNotify* notify,
                       void* context) override;

    // The trace lines at level 1, one TAB per depth, empty lines left out.
    void WriteSelectionTrack(const CRefCountPtr<CRuleSelectionTrackItemNode>& node, int depth);

    // A copy this system resubmitted: the header X-Kv-Internal with the
    // value this installation made for the copy's Message-ID. Never raises.
    bool IsResubmittedMessage(IMailMsgProperties* message, const CInetMailHeader& header);
    // The root part or one of its children is signed or encrypted (S/MIME
    // in either form, or PGP/MIME); logged.
    bool IsSignedOrEncrypted();
    bool IsTnefMessage();

    void WriteStatistics(IServicesContainer* services, bool outgoing);
    // Never raises: failures are logged.
    void ArchiveMessage(IServicesContainer* services, IMailMsgProperties* message, CStrVector recipients,
                        bool outgoing);

    // The folder this library lies in.
    KvFsPathA GetModuleFolder() const;

protected:
    CPostCategorizeProc();
    ~CPostCategorizeProc();

private:
    int Process(IServicesContainer* services);
    void OpenCdoMessage();
    // After a failure: the content as it was before the executor ran.
    void RestoreOriginalContent();
    // Raises Error::KvExceptionText when the CDO message has none.
    CComPtr<IBodyPart> RootPart();
    void CleanUpArchives(IServicesContainer* services, const CStringA& root, bool outgoing);
    void WriteArchiveFile(const CStrVector& recipients, bool outgoing, const std::string& content);

    CRefCountPtr<CProcessorContext> m_context;
    IMailMsgProperties* m_message = nullptr;
    CComPtr<IMessage> m_cdoMessage;
    CComPtr<IStatisticsFile> m_statistics;
    // The rules and tool settings, shared with the other messages of the
    // process (read only).
    std::shared_ptr<const CSettingsRules> m_settings;
    // The header X-Kv-Internal came without a valid value.
    bool m_untrustedMarker = false;
    // The content before the executor changed it (shared with the message
    // where it offers that: no copy).
    SharedBytes m_originalContent;
};

// The text of a special message class (IMMPID_MP_MSGCLASS).
CStringA GetSpecialClassText(DWORD messageClass);
