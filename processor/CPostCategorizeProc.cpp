/*
 * Handles one message after categorization. ProcessMessage makes a fresh processor context and
 * calls Process, which skips resubmitted messages, refreshes the settings and log level, skips
 * aborted and special-class messages, classifies the direction and opens a CDO message over the
 * content through CMailMsgStream. For messages that are not incoming it loads the sender's
 * directory data, selects rules and runs the TNEF or the CDO executor, then writes statistics and
 * archives. Any exception is logged in ProcessMessage, and when the CDO executor had been reached
 * the content taken just before it is written back. The members hold one message's state at a time
 * and are reset at the start of each ProcessMessage.
 */
#include "processor/CPostCategorizeProc.h"

#include <exception>
#include <new>
#include <vector>

#include "base/KvException.h"
#include "base/KvFolders.h"
#include "base/StrFormat.h"
#include "message/CodePageConversion.h"
#include "platform/com/ComApi.h"
#include "platform/com/ContentBuffer.h"
#include "platform/com/ComError.h"
#include "platform/smtpsvc/IMailMsgProperties.h"
#include "platform/win32/Module.h"
#include "processor/CMailMsgStream.h"
#include "processor/CMessageCategorizer.h"
#include "processor/CRulesExecutorCdo.h"
#include "processor/CRulesExecutorTnef.h"

namespace {

// The source name given to the exceptions raised here.
constexpr const char* kSource = "PostCategorizeProc";

// Puts `content` back as the message's whole content.
bool WriteContent(IMailMsgProperties* message, const SharedBytes& content)
{
    // Where the message takes its content as a shared buffer it is handed over whole; otherwise it
    // is written from offset 0.
    CComPtr<IContentBuffer> buffer;
    if (SUCCEEDED(message->QueryInterface(IID_IContentBuffer, reinterpret_cast<void**>(&buffer))) && buffer)
        return SUCCEEDED(buffer->SetContentBuffer(content)) && SUCCEEDED(message->Commit(nullptr));
    const std::string& bytes = *content;
    DWORD written = 0;
    // The size is set first so a shorter original does not keep the changed content's trailing
    // bytes; success needs every byte written and the commit to succeed.
    return SUCCEEDED(message->SetContentSize(static_cast<DWORD>(bytes.size()), nullptr)) &&
           SUCCEEDED(message->WriteContent(0, static_cast<DWORD>(bytes.size()), &written,
                                           reinterpret_cast<const BYTE*>(bytes.data()), nullptr)) &&
           written == bytes.size() && SUCCEEDED(message->Commit(nullptr));
}

// A string property read into a zero-filled buffer of 1023 characters; a
// failed read gives an empty text.
CStringA ReadStringProperty(IMailMsgProperties* message, DWORD id)
{
    char value[1024] = {};
    // The result is ignored: a failed read leaves the zero-filled buffer, which yields an empty
    // string.
    message->GetStringA(id, sizeof value, value);
    return CStringA(value);
}

DWORD ReadDwordProperty(IMailMsgProperties* message, DWORD id)
{
    DWORD value = 0;
    // A failed read gives 0, which for the status means "not aborted" and for the class "no
    // special class".
    if (FAILED(message->GetDWORD(id, &value)))
        return 0;
    return value;
}

// The sender's directory name: UTF-8, trimmed; else the bytes as ANSI text.
CStringW DecodeX500Address(const CStringA& bytes)
{
    CStringW address = ConvertToUnicode(bytes, CP_UTF8);
    address.Trim();
    if (address.IsEmpty())
        address = CStringW(bytes);
    return address;
}

}  // namespace

CPostCategorizeProc::CPostCategorizeProc() : m_settings(std::make_shared<CSettingsRules>(KV_THIS_MODULE)) {}

CPostCategorizeProc::~CPostCategorizeProc()
{
    try {
        m_context = nullptr;
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

// The out parameter is nulled first so every failure leaves it null; any exception during creation
// is answered as E_OUTOFMEMORY.
HRESULT CPostCategorizeProc::CreateInstance(IPostCategorizeProc** processor)
{
    if (!processor)
        return E_POINTER;
    *processor = nullptr;
    try {
        CComObject<CPostCategorizeProc>* object = nullptr;
        const HRESULT hr = CComObject<CPostCategorizeProc>::CreateInstance(&object);
        if (FAILED(hr))
            return hr;
        *processor = object;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

KvFsPathA CPostCategorizeProc::GetModuleFolder() const
{
    return GetModulePath(KV_THIS_MODULE).GetFolder();
}

int CPostCategorizeProc::ProcessMessage(IServicesContainer* services, IMailMsgProperties* message,
                                        IMailTransportNotify*, void*)
{
    // A missing message returns 1 before any context or log exists.
    if (!message)
        return 1;
    m_message = message;
    try {
        // Each message gets a new context; when it cannot be made, 1 is returned with nothing
        // logged.
        m_context = new CProcessorContext(CComPtr<IServicesContainer>(services));
    } catch (...) {
        return 1;
    }
    const CComPtr<ILogFile> logger = m_context->GetLogger();
    // Cleared so a failure in this message never writes back a previous message's content.
    m_originalContent.reset();
    try {
        // The inner handlers turn each kind of exception into one log line; the outer catch takes
        // anything thrown while logging or restoring.
        try {
            return Process(services);
        } catch (const Error::KvException& e) {
            logger->WriteError(StrFormat("Error processing message. %s", e.GetErrorText()), 0);
        } catch (const _com_error& e) {
            logger->WriteError(
                StrFormat("Error processing message. %s - %s", e.ErrorMessage(), CStringA(e.Description())), 0);
        } catch (const std::bad_alloc&) {
            // No formatting: memory is what is missing.
            logger->WriteError("Error processing message. It ran out of memory (the memory or address space the "
                               "process may use).",
                               0);
        } catch (const std::exception& e) {
            logger->WriteError(StrFormat("Error processing message. %s", e.what()), 0);
        } catch (...) {
            logger->WriteError("Unknown error processing message.", 0);
        }
        // Reached only after an exception; the returns inside Process never restore.
        RestoreOriginalContent();
    } catch (...) {
        // The log itself failed: the result is all the sink gets.
    }
    return 1;
}

int CPostCategorizeProc::Process(IServicesContainer* services)
{
    const CComPtr<ILogFile> logger = m_context->GetLogger();
    CStatsEntry& stats = m_context->GetStatsEntry();

    const CRefCountPtr<CInetMailHeader> header(new CInetMailHeader);
    header->LoadFromMailMsg(m_message);
    // Resubmitted messages return 0 before the settings are loaded or anything is logged.
    if (IsResubmittedMessage(m_message, *header))
        return 0;

    // The settings are refreshed first so this message's log lines follow the file's current log
    // level and retention.
    const CSettingsRules::LoadResult loaded = CSettingsRules::LoadShared(KV_THIS_MODULE, m_settings);
    const CToolsFileSettings& tools = m_settings->GetToolsSettings();
    logger->SetDaysToKeep(tools.GetLogDaysToKeep());
    logger->SetLevel(tools.GetLogLevel());

    logger->WriteInfo("", 0);
    logger->WriteInfo("", 0);
    logger->WriteInfo(CStringA('-', 79), 0);
    logger->WriteInfo("Detected new message.", 0);
    logger->WriteInfo("", 0);
    // Settings problems are logged but processing goes on with whatever rules were loaded.
    if (loaded == CSettingsRules::LoadResult::Unreadable || loaded == CSettingsRules::LoadResult::Damaged)
        logger->WriteError(m_settings->GetLoadErrorText(loaded), 0);
    else if (loaded == CSettingsRules::LoadResult::SampleRules)  // costs every footer, as an empty file does
        logger->WriteError(StrFormat("There is no settings file '%s'; the sample rules stand in, none of them "
                                     "enabled, so no message gets a footer.",
                                     m_settings->GetFilePath()),
                           0);
    if (m_untrustedMarker)
        logger->WriteInfo("The header 'X-Kv-Internal' carries no valid value; the message is processed as any other.",
                          0);

    const CStringA senderSmtp = ReadStringProperty(m_message, IMMPID_MP_SENDER_ADDRESS_SMTP);
    stats.senderAddress = senderSmtp;
    const CStringW senderX500 = DecodeX500Address(ReadStringProperty(m_message, IMMPID_MP_SENDER_ADDRESS_X500));
    stats.subject = ReadStringProperty(m_message, IMMPID_MP_RFC822_MSG_SUBJECT);
    logger->WriteInfo(
        StrFormat("Subject: '%s'. Sender: '%s' - '%s'", stats.subject, senderSmtp, CStringA(senderX500)), 0);

    // An aborted message returns 1 before categorization, so it gets no statistics or archive
    // entry.
    if (ReadDwordProperty(m_message, IMMPID_MP_MESSAGE_STATUS) == MP_STATUS_ABORT_DELIVERY) {
        logger->WriteInfo("Skipping message because of its status <abort delivery>.", 0);
        return 1;
    }
    // Any non-zero class skips the message.
    if (const DWORD messageClass = ReadDwordProperty(m_message, IMMPID_MP_MSGCLASS)) {
        logger->WriteInfo(StrFormat("Skipping message because of its class. %s", GetSpecialClassText(messageClass)),
                          0);
        return 1;
    }

    CMessageCategorizer categorizer(logger);
    categorizer.Categorize(m_message);
    const CStrVector recipients = categorizer.GetRecipients();
    stats.recipients = recipients.Join(";");
    stats.direction = categorizer.GetDirectionName();
    logger->WriteInfo(StrFormat("Message recipients: %s", stats.recipients), 0);
    const bool outgoing = categorizer.GetDirection() == CMessageCategorizer::kOutgoing;

    // Opened for every direction, incoming included; a failure throws before m_originalContent is
    // set, so nothing is written back.
    OpenCdoMessage();

    if (categorizer.GetDirection() == CMessageCategorizer::kIncoming) {
        logger->WriteInfo("Message classified as incoming. No disclaimer inserted.", 0);
    } else {
        // Signed or encrypted messages return 0 before rule selection, with no statistics or
        // archive entry.
        if (IsSignedOrEncrypted())
            return 0;

        CComPtr<IADQueryResultsetCache> cache;
        // Without services, or when the query fails, the cache stays null and the sender data and
        // rule selection get a null cache.
        if (services)
            services->QueryService(IID_IADQueryResultsetCache, IID_IADQueryResultsetCache,
                                   reinterpret_cast<void**>(&cache));
        const CRefCountPtr<AD::CUserAdData> sender = m_context->CreateSenderAdData(senderSmtp, senderX500);
        sender->Load(cache, logger);

        // The trace is only written at the detailed level: below it none is built.
        CRefCountPtr<CRuleSelectionTrackItemNode> trace;
        // With no trace node WriteSelectionTrack returns at once.
        if (logger->GetLevel() >= 1)
            trace = CRefCountPtr<CRuleSelectionTrackItemNode>(new CRuleSelectionTrackItemNode("Rule selection track"));
        std::vector<CRuleDescBasePtr> selected;
        m_settings->GetRules().SelectRules(selected, sender, cache, recipients, trace, logger);
        WriteSelectionTrack(trace, 0);

        // With no rule the message still reaches the statistics and archive below.
        if (selected.empty()) {
            logger->WriteInfo(StrFormat("No rule found for sender '%s'", senderSmtp), 0);
        } else if (IsTnefMessage()) {
            // The received content is never changed: a rebuilt copy is
            // resubmitted and this one is kept from delivery.
            const CRulesExecutorPtr executor(
                new CRulesExecutorTnef(selected, m_context, m_message, header, recipients));
            executor->Execute();
            // An aborted executor returns 0, skipping statistics and archive.
            if (executor->IsAborted())
                return 0;
        } else {
            CComPtr<IDataSource> dataSource;
            Com::ThrowIfFailed(m_cdoMessage->get_DataSource(&dataSource), m_cdoMessage, IID_IMessage);
            const CRulesExecutorPtr executor(
                new CRulesExecutorCdo(selected, m_context, m_message, m_cdoMessage, dataSource));
            // Only the executor writes into the content: from here on a
            // failure puts the received content back.
            m_originalContent = Platform::GetWholeContent(m_message);
            executor->Execute();
            if (executor->IsAborted())
                return 0;
        }
    }

    // Reached for incoming messages, for messages without a rule and after an executor that was
    // not aborted.
    WriteStatistics(services, outgoing);
    ArchiveMessage(services, m_message, recipients, outgoing);
    return 0;
}

void CPostCategorizeProc::RestoreOriginalContent()
{
    if (!m_originalContent)
        return;
    const SharedBytes current = Platform::GetWholeContent(m_message);
    // Same buffer or same bytes means the executor changed nothing, so nothing is written or
    // logged.
    if (current && (current == m_originalContent || *current == *m_originalContent))
        return;
    const CComPtr<ILogFile> logger = m_context->GetLogger();
    if (WriteContent(m_message, m_originalContent))
        logger->WriteInfo("The changes made to the message were undone; it passes on as it was received.", 0);
    else
        logger->WriteError("The changes made to the message could not be undone.", 0);
}

void CPostCategorizeProc::OpenCdoMessage()
{
    CComPtr<CMailMsgStream> stream;
    // Attach takes over the one reference Create gave, without adding another.
    stream.Attach(CMailMsgStream::Create(m_message));
    if (!stream || !stream->IsOpen())
        throw Error::KvExceptionText("Failed to open stream on MailMsg object.", kSource, __LINE__);

    // Drops the previous message's CDO object before creating one for this message.
    m_cdoMessage.Release();
    const HRESULT created =
        CoCreateInstance(CLSID_Message, nullptr, CLSCTX_ALL, IID_IMessage, reinterpret_cast<void**>(&m_cdoMessage));
    if (FAILED(created) || !m_cdoMessage)
        throw Error::KvExceptionCommon(created, "Failed to create message object.", nullptr, 0);

    CComPtr<IDataSource> dataSource;
    Com::ThrowIfFailed(m_cdoMessage->get_DataSource(&dataSource), m_cdoMessage, IID_IMessage);
    if (!dataSource)
        Com::ThrowComError(E_POINTER);
    const HRESULT opened = dataSource->OpenObject(static_cast<IStream*>(stream.p), CComBSTR(u"IStream"));
    Com::ThrowIfFailed(opened, dataSource, IID_IDataSource);
    // ThrowIfFailed covers failure codes; this also refuses success codes other than S_OK, such as
    // S_FALSE.
    if (opened != S_OK)
        throw Error::KvExceptionCommon(opened, "Failed to open a stream on data source.", nullptr, 0);
}

void CPostCategorizeProc::WriteSelectionTrack(const CRefCountPtr<CRuleSelectionTrackItemNode>& node, int depth)
{
    if (!node)
        return;
    const CComPtr<ILogFile> logger = m_context->GetLogger();
    // A negative depth counts as 0; the indent is one tab per level.
    const CStringA indent('\t', depth > 0 ? depth : 0);
    // Each rendered line is written at the detailed level 1.
    for (const CStringA& line : RenderTrace(node))
        logger->WriteInfo(indent + line, 1);
}
