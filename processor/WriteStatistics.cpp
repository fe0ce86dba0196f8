// The statistics step: completes the message's row (size, time, attachments)
// and hands it to the sink's statistics service with the current settings.
#include <ctime>
#include <string>
#include <vector>

#include "base/StrFormat.h"
#include "platform/com/ComError.h"
#include "platform/win32/Clock.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/ErrorText.h"
#include "processor/CPostCategorizeProc.h"

namespace {

// Month/day/two-digit year and the time, every number with two digits (what
// the Windows runtime's "%c" gives in its default locale).
CStringA FormatStatisticsTime()
{
    // tm_mon counts from 0 and tm_year from 1900; % 100 leaves the two-digit year.
    const struct tm local = Platform::LocalTime(Platform::Time());
    return StrFormat("%02d/%02d/%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday, (local.tm_year + 1900) % 100,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

void CPostCategorizeProc::WriteStatistics(IServicesContainer* services, bool outgoing)
{
    // Dropping the previous service first means that with a null services container the pointer
    // stays empty and the step ends below.
    m_statistics.Release();
    if (services)
        services->QueryService(IID_IStatisticsFile, IID_IStatisticsFile, reinterpret_cast<void**>(&m_statistics));
    if (!m_statistics)
        return;

    const CToolsFileSettings& tools = m_settings->GetToolsSettings();
    // Day rollover is checked whenever statistics are on, even when this direction's rows are not
    // written; outgoing and internal or incoming rows each have their own switch.
    if (tools.GetStatisticsEnabled())
        m_statistics->CheckNewDay();
    if (!(outgoing ? tools.GetStatisticsOutgoing() : tools.GetStatisticsInternalIncoming()))
        return;

    const CComPtr<ILogFile> logger = m_context->GetLogger();
    logger->WriteInfo("", 0);
    logger->WriteInfo("Attempting to create statistics entry.", 1);

    CStatsEntry& stats = m_context->GetStatsEntry();
    DWORD size = 0;
    // A message without a size hint is counted as 0 bytes.
    if (FAILED(m_message->GetDWORD(IMMPID_MP_MSG_SIZE_HINT, &size)))
        size = 0;
    stats.messageSize = StrFormat("%d", static_cast<int32_t>(size));
    stats.dateTime = FormatStatisticsTime();

    // A missing message, attachment collection or attachment raises E_POINTER instead of writing a
    // partial row.
    if (!m_cdoMessage)
        Com::ThrowComError(E_POINTER);
    CComPtr<IBodyParts> attachments;
    Com::ThrowIfFailed(m_cdoMessage->get_Attachments(&attachments), m_cdoMessage, IID_IMessage);
    if (!attachments)
        Com::ThrowComError(E_POINTER);
    LONG count = 0;
    Com::ThrowIfFailed(attachments->get_Count(&count), attachments, IID_IBodyParts);
    // Written into a text of its size, found by a first pass: a name may be
    // megabytes long.
    const auto forEachName = [&](const auto& use) {
        // The attachment collection is indexed from 1.
        for (LONG index = 1; index <= count; ++index) {
            CComPtr<IBodyPart> attachment;
            Com::ThrowIfFailed(attachments->get_Item(index, &attachment), attachments, IID_IBodyParts);
            if (!attachment)
                Com::ThrowComError(E_POINTER);
            CComBSTR fileName;
            Com::ThrowIfFailed(attachment->get_FileName(&fileName), attachment, IID_IBodyPart);
            use(Platform::ToNarrow(fileName.View(), CP_ACP));
        }
    };
    size_t listSize = 0;
    // Each name adds its length plus one for its `;`, so the reserve is exact: names "a.txt" and
    // "b" give 6 + 2 = 8, for "a.txt;b;". Both passes fetch every item again.
    forEachName([&listSize](const std::string& name) { listSize += name.size() + 1; });
    std::string& list = stats.attachments.str();
    list.clear();
    list.reserve(listSize);
    forEachName([&list](const std::string& name) {
        list += name;
        list += ';';
    });
    stats.attachmentsCount = StrFormat("%d", count);

    // The settings are pushed before every write, so a change to them applies to the next row.
    m_statistics->SetFolder(tools.GetStatisticsFolder());
    m_statistics->SetEnabled(tools.GetStatisticsEnabled());
    m_statistics->SetDaysToKeep(tools.GetStatisticsDaysToKeep());
    m_statistics->SetSeparator(tools.GetCsvSeparator());
    const HRESULT written =
        m_statistics->WriteEntry(stats.subject, stats.dateTime, stats.senderAddress, stats.recipients,
                                 stats.messageSize, stats.attachmentsCount, stats.attachments, stats.direction,
                                 stats.rulesApplied);
    if (FAILED(written)) {
        // An error of the log: the SMTP service reports it with the message.
        const CStringA folder = tools.GetStatisticsFolder();
        // An empty folder setting is shown as "Statistics"; HRESULT_CODE takes the low 16 bits of
        // the failure for the system message text.
        logger->WriteError(StrFormat("The statistics file in '%s' cannot be written: %s The message's row is lost.",
                                     folder.IsEmpty() ? CStringA("Statistics") : folder,
                                     Platform::GetSystemMessageLine(HRESULT_CODE(written)).c_str()),
                           0);
        // The row is dropped and the success line is not logged.
        return;
    }
    logger->WriteInfo("Statistics entry created.", 1);
}
