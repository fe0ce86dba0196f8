/*
 * Runs one end-to-end case through the processor library. It writes the case's settings file,
 * registry values and directory-cache entries, builds a mail message from the case input, calls
 * the library's exported factory for one ProcessMessage, and collects what the call left behind.
 * Run measures the Logs and Statistics text and lists the Archive files before processing, so the
 * outcome holds only text added and files created during the call. The constructor points the
 * machine registry hive at the installation's file and installs an event hook that fills m_events;
 * the destructor unloads everything and restores both.
 */
#include "processor/tests/support/ProcessorHost.h"

#include <dlfcn.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <stdexcept>

#include "base/KvMemoryArchive.h"
#include "message/CResubmissionToken.h"
#include "platform/eventlog/EventLog.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/MailMsgLoader.h"
#include "platform/win32/Random.h"
#include "processor/CMessageCategorizer.h"
#include "rules/CAddressVector.h"
#include "rules/CContentFilter.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/CSettingsRules.h"
#include "rules/CUserFilterSmtpAddress.h"
#include "rules/ad/KvADQueryResultset.h"
#include "rules/ad/KvADValueString.h"

namespace ProcessorTest {
namespace fs = std::filesystem;

namespace {

using ServicesFunc = IServicesContainer* (*)();

// All lines of the files under `folder` (sorted by name), joined.
std::string FolderText(const std::string& folder)
{
    // Files are joined in sorted path order. Run's offsets into this text stay meaningful only
    // while earlier files keep their content and new text ends up at the end of the joined string.
    std::string text;
    for (const std::string& file : ListFiles(folder))
        text += ReadFile(file);
    return text;
}

// A missing key gives the fallback. A present value goes through std::stoi, so text that is not a
// number throws instead of falling back; for example, "Enabled" = "0" gives 0.
int Number(const std::map<std::string, std::string>& values, const char* key, int fallback)
{
    const auto it = values.find(key);
    return it == values.end() ? fallback : std::stoi(it->second);
}

// Only a missing key gives the fallback; a present but empty value is returned as it is.
std::string Text(const std::map<std::string, std::string>& values, const char* key, const std::string& fallback)
{
    const auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
}

// An empty pattern string gives an empty collection. Otherwise the whole string becomes one
// address filter.
CUserFiltersCollection AddressFilters(const std::string& patterns)
{
    CUserFiltersCollection filters;
    if (!patterns.empty())
        filters.Add(CRefCountPtr<IUserFilter>(new CUserFilterSmtpAddress(CAddressVector(patterns.c_str()), true)));
    return filters;
}

// Keys a case leaves out take these defaults: name "Rule", enabled, no further rules, reply
// position below the reply, OnlyWhenAbsent 1 and no address filters. A template path is set only
// when the case names a file, and it is joined to the installation's Templates folder.
CRefCountPtr<CRuleDescDisclaimer> MakeRule(const TestRule& ruleCase, const std::string& templates)
{
    CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
    const auto& values = ruleCase.values;
    rule->SetName(Text(values, "Name", "Rule").c_str());
    rule->SetEnabled(Number(values, "Enabled", 1) != 0);
    rule->SetProcessFurtherRules(Number(values, "ProcessFurther", 0) != 0);
    if (values.count("Text"))
        rule->SetTextTemplatePath((templates + "/" + values.at("Text")).c_str());
    if (values.count("Html"))
        rule->SetHtmlTemplatePath((templates + "/" + values.at("Html")).c_str());
    rule->SetReplyPosition(Number(values, "ReplyPosition", CRuleDescDisclaimer::kReplyPositionBelowReply));
    rule->SetOnlyWhenAbsent(Number(values, "OnlyWhenAbsent", 1));
    rule->SetAcceptedSenders(AddressFilters(Text(values, "Senders", "")));
    rule->SetAcceptedRecipients(AddressFilters(Text(values, "Recipients", "")));
    rule->SetBlockedRecipients(AddressFilters(Text(values, "BlockedRecipients", "")));
    const CRefCountPtr<CContentFilterCollection> filters = rule->GetContentFilters();
    for (const std::string& phrase : ruleCase.phrases) {
        // <subject|body|both>,<remove|keep>,<phrase>
        const size_t first = phrase.find(',');
        const size_t second = phrase.find(',', first + 1);
        const std::string where = phrase.substr(0, first);
        const bool remove = phrase.substr(first + 1, second - first - 1) == "remove";
        const int searchIn = where == "subject" ? CContentFilter::kSubject
                             : where == "body"  ? CContentFilter::kBody
                                                : CContentFilter::kSubjectAndBody;
        // The collection is enabled only when the case has at least one phrase.
        filters->SetEnabled(true);
        filters->push_back(
            CRefCountPtr<CContentFilter>(new CContentFilter(phrase.substr(second + 1).c_str(), searchIn, remove)));
    }
    return rule;
}

// "attribute:value|attribute:value" as the cache's bytes; none for "none".
std::vector<BYTE> DirectoryRecord(const std::string& attributes)
{
    // "none" gives no bytes, which Run passes to the cache as null data of size 0.
    if (attributes == "none")
        return {};
    CRefCountPtr<AD::KvADQueryResultset> record(new AD::KvADQueryResultset);
    std::istringstream in(attributes);
    std::string attribute;
    // Each '|'-separated item is split at its first colon. The part after the colon is converted
    // from UTF-8 to UTF-16 and stored as the single string value of the attribute named before it.
    while (std::getline(in, attribute, '|')) {
        const size_t colon = attribute.find(':');
        CRefCountPtr<AD::KvADValueString> value(new AD::KvADValueString);
        value->Add(CStringW(Platform::Utf8ToUtf16(attribute.substr(colon + 1))));
        record->SetValue(attribute.substr(0, colon).c_str(), value);
    }
    // The record is serialised into a memory archive, and its bytes are copied out as the cache
    // entry.
    KvMemoryArchive archive;
    record->Save(archive);
    return std::vector<BYTE>(archive.GetData(), archive.GetData() + archive.GetSize());
}

// A message of about `size` bytes whose attachment is random data.
std::string LargeAttachmentMessage(size_t size)
{
    std::string message =
        "From: Alice Nowak <alice@example.com>\r\n"
        "To: bob@partner.example\r\n"
        "Subject: Quarterly data\r\n"
        "Message-ID: <large-1@example.com>\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"large-boundary\"\r\n"
        "\r\n"
        "--large-boundary\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\n"
        "\r\n"
        "The data for the quarter is attached.\r\n"
        "\r\n"
        "--large-boundary\r\n"
        "Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
        "\r\n";
    // The fixed seed makes the generated attachment the same bytes on every run.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 random(20240611);
    // Each line is 76 base64 characters plus CR LF, which is 78 bytes. For 10 MiB (10485760), that
    // gives 134432 lines and 10485696 body bytes; the remaining 64 bytes are dropped. Because 76
    // is a multiple of 4, every line decodes whole without padding.
    const size_t lines = size / 78;
    // The extra 64 bytes cover the closing boundary line, so appending it does not reallocate.
    message.reserve(message.size() + lines * 78 + 64);
    for (size_t line = 0; line < lines; ++line) {
        for (int i = 0; i < 76; ++i)
            message += kAlphabet[random() % 64];
        message += "\r\n";
    }
    message += "--large-boundary--\r\n";
    return message;
}

}  // namespace

// A text ending in LF gives no empty last line, and a last line without LF is still returned. Only
// one trailing CR is removed per line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// "I text" / "E text" from a log line "dd.mm.yyyy HH:MM:SS tid <tag>text".
std::string StripLogPrefix(const std::string& line)
{
    // Skips three space-ended fields: date, time and thread id. If the line has fewer than three
    // spaces, position ends as npos and the line is returned whole with "? ".
    size_t position = 0;
    for (int field = 0; field < 3 && position != std::string::npos; ++field) {
        position = line.find(' ', position);
        if (position != std::string::npos)
            ++position;
    }
    if (position == std::string::npos)
        return "? " + line;
    const std::string rest = line.substr(position);
    if (rest.rfind("Error: ", 0) == 0)
        return "E " + rest.substr(7);
    return "I " + (rest.empty() ? rest : rest.substr(1));
}

static void SetExternalAddresses(const std::map<std::string, std::string>& registry)
{
    // A value the case does not set is deleted, so a previous case's external addresses do not
    // carry over. The delete's result is not checked, so an absent value does not stop the case.
    CRegKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, CMessageCategorizer::kRegistryKey) != ERROR_SUCCESS)
        throw std::runtime_error("cannot write the registry");
    const auto it = registry.find("ExternalAddresses");
    if (it == registry.end())
        key.DeleteValue(CMessageCategorizer::kExternalAddressesValue);
    else if (key.SetStringValue(CMessageCategorizer::kExternalAddressesValue, it->second.c_str()) != ERROR_SUCCESS)
        throw std::runtime_error("cannot write the registry");
}

// The limits of the MIME reader (platform/cdo/MimeLimits.h) a case sets.
static void SetMimeLimits(const std::map<std::string, std::string>& registry)
{
    CRegKey key;
    if (key.Create(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza\\SmtpSvc") != ERROR_SUCCESS)
        throw std::runtime_error("cannot write the registry");
    // Each limit the case leaves out is deleted, so no limit from an earlier case remains. Values
    // are parsed with std::stoul, which throws on text that is not a number.
    for (const char* name : {"MaxHeaderFields", "MaxTotalHeaderFields", "MaxMimeParts", "MaxGroupOpenings"}) {
        const auto it = registry.find(name);
        if (it == registry.end())
            key.DeleteValue(name);
        else if (key.SetDWORDValue(name, static_cast<DWORD>(std::stoul(it->second))) != ERROR_SUCCESS)
            throw std::runtime_error("cannot write the registry");
    }
}

void WriteCaseRegistry(const std::map<std::string, std::string>& registry)
{
    // Both values go into whichever registry file the machine hive currently uses; Run selects the
    // installation's file before calling this.
    SetExternalAddresses(registry);
    SetMimeLimits(registry);
}

CComPtr<IMailMsgProperties> MakeMessage(const std::string& bytes, const std::string& envelope)
{
    MailMsgEnvelope parsed;
    std::string error;
    // The parser's error text is kept in the exception, so a failing case shows why its envelope
    // was rejected.
    if (!Platform::ParseMailMsgEnvelope(envelope, parsed, error))
        throw std::runtime_error("envelope: " + error);
    CComPtr<IMailMsgProperties> message;
    if (FAILED(Platform::CreateMailMsg(bytes, parsed, &message)))
        throw std::runtime_error("no mail message");
    return message;
}

std::string ContentOf(IMailMsgProperties* message)
{
    DWORD size = 0;
    // Neither call's result is checked. If the size stays 0, the content is empty, and the resize
    // keeps only the bytes actually read.
    message->GetContentSize(&size, nullptr);
    std::string content(size, '\0');
    DWORD read = 0;
    message->ReadContent(0, size, &read, reinterpret_cast<BYTE*>(content.data()), nullptr);
    content.resize(read);
    return content;
}

std::vector<std::string> SplitCsv(const std::string& line, char separator)
{
    // The record starts with one empty field, so an empty line gives one empty field. Inside
    // quotes, separators are text and a doubled quote gives one quote. For example, with ';', the
    // line a;"b;""c"""; gives a, b;"c" and an empty field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == separator) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

ProcessorHost::ProcessorHost(const ProcessorInstallation& installation) : m_installation(installation)
{
    // The registry file is set before any module loads, so code run at load time already reads the
    // installation's machine hive.
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, installation.Path("registry.reg"));
    // The previous hook is kept so the destructor can put it back.
    m_previousHook = Platform::SetEventReportHookForTests(
        [this](const Platform::ReportedEvent& event) { m_events.push_back(event.message); });
    // RTLD_NOW resolves all symbols at open time, so a module with missing symbols fails here with
    // dlerror's text.
    m_servicesModule = dlopen(installation.Path("KvE2eServices.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_servicesModule)
        throw std::runtime_error(std::string("services module: ") + dlerror());
    const auto services = reinterpret_cast<ServicesFunc>(dlsym(m_servicesModule, "KvE2eServices"));
    // If the module lacks the export, m_services is attached to null.
    m_services.Attach(services ? services() : nullptr);
    LoadProcessor();
}

ProcessorHost::~ProcessorHost()
{
    // Teardown runs in reverse order: the processor first, then the services and their module,
    // then the registry file and the event hook.
    UnloadProcessor();
    m_services.Release();
    if (m_servicesModule)
        dlclose(m_servicesModule);
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
    Platform::SetEventReportHookForTests(m_previousHook);
}

void ProcessorHost::LoadProcessor()
{
    if (m_processorModule)
        return;
    m_processorModule = dlopen(ProcessorPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_processorModule)
        throw std::runtime_error(std::string("KvOrdzProc.so: ") + dlerror());
    // The pointer is null when the export is missing, and Process then returns -1.
    m_getProcessor = reinterpret_cast<GetPostCategorizeProcFunc>(dlsym(m_processorModule, kGetPostCategorizeProcExport));
}

void ProcessorHost::UnloadProcessor()
{
    if (!m_processorModule)
        return;
    // The function pointer is cleared together with the handle, so Process returns -1 instead of
    // calling into a closed library.
    dlclose(m_processorModule);
    m_processorModule = nullptr;
    m_getProcessor = nullptr;
}

bool ProcessorHost::IsProcessorLoaded() const
{
    // RTLD_NOLOAD only asks whether the library is still resident and does not load it. The handle
    // it returns holds a reference, so it is closed again. The answer is the loader's view, not
    // just this host's m_processorModule.
    void* handle = dlopen(ProcessorPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

int ProcessorHost::Process(IMailMsgProperties* message)
{
    CComPtr<IPostCategorizeProc> processor;
    // The result is -1 when there is no export, when the factory does not return S_OK, or when it
    // gives no processor. The CComPtr releases the processor on return.
    if (!m_getProcessor || m_getProcessor(&processor) != S_OK || !processor)
        return -1;
    return processor->ProcessMessage(m_services, message, nullptr, nullptr);
}

void ProcessorHost::WriteSettings(const TestCase& testCase) const
{
    // Bound to the loaded library, so the file lands where it reads it.
    CSettingsRules settings(reinterpret_cast<HMODULE>(m_getProcessor));
    // Resetting to defaults first means a setting the case leaves out never keeps an earlier
    // case's value. Statistics are always on, and old archives are kept for 30 days.
    CToolsFileSettings& tools = settings.GetToolsSettings();
    tools.ResetToDefaults();
    tools.SetLogLevel(Number(testCase.settings, "LogLevel", 1));
    tools.SetStatisticsEnabled(true);
    tools.SetStatisticsFolder(m_installation.Path("Statistics").c_str());
    tools.SetStatisticsOutgoing(Number(testCase.settings, "StatisticsOutgoing", 1));
    tools.SetStatisticsInternalIncoming(Number(testCase.settings, "StatisticsInternalIncoming", 1));
    tools.SetCsvSeparator(Text(testCase.settings, "Separator", ";").c_str());
    tools.SetArchiveFolder(m_installation.Path("Archive").c_str());
    tools.SetArchiveOutgoing(Number(testCase.settings, "ArchiveOutgoing", 1));
    tools.SetArchiveInternalIncoming(Number(testCase.settings, "ArchiveInternalIncoming", 1));
    tools.SetArchiveDeleteOld(Number(testCase.settings, "ArchiveDeleteOld", 1));
    tools.SetArchiveDaysToKeep(30);
    if (testCase.settings.count("ArchivePattern"))
        tools.SetArchiveFileNamePattern(testCase.settings.at("ArchivePattern").c_str());
    CRuleDescContainer& rules = settings.GetRules();
    // The rule list is rebuilt from scratch, in the order the case lists its rules.
    rules.clear();
    for (const TestRule& rule : testCase.rules)
        rules.push_back(MakeRule(rule, m_installation.Path("Templates")));
    if (!settings.Save())
        throw std::runtime_error("cannot write settings.dat");
    // The cut happens after Save, so the library then finds only the first 40 bytes of the
    // settings file.
    if (Text(testCase.settings, "Damage", "") == "truncate")
        fs::resize_file(settings.GetFilePath().str(), 40);
}

std::string ProcessorHost::InputOf(const TestCase& testCase) const
{
    // Input is chosen in this order: a generated 10 MiB message, a named file, then the case
    // folder's in.eml.
    if (Text(testCase.input, "Generate", "") == "large-attachment")
        return LargeAttachmentMessage(10 * 1024 * 1024);
    if (testCase.input.count("File"))
        return ReadFile(testCase.input.at("File"));
    std::string bytes = ReadFile(testCase.folder + "/in.eml");
    // A copy resubmitted by this installation carries its own token.
    static constexpr std::string_view kPlaceholder = "{resubmission-token}";
    const size_t placeholder = bytes.find(kPlaceholder);
    if (placeholder != std::string::npos) {
        // The Message-ID value runs from just after the 11-character "Message-ID:" to the line
        // end, leading space included. For example, "Message-ID: <m1@x>" gives " <m1@x>". A file
        // with the placeholder must therefore have this header, and only the first placeholder is
        // replaced.
        const size_t field = bytes.find("Message-ID:");
        const size_t end = bytes.find_first_of("\r\n", field);
        const CStringA messageId(bytes.substr(field + 11, end - field - 11).c_str());
        bytes.replace(placeholder, kPlaceholder.size(), CResubmissionToken().Make(messageId).str());
    }
    return bytes;
}

Outcome ProcessorHost::Run(const TestCase& testCase)
{
    // Another host of the process may have pointed the registry elsewhere.
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, m_installation.Path("registry.reg"));
    // Settings and registry values are written before the message is built and processed, so the
    // library reads this case's values.
    WriteSettings(testCase);
    WriteCaseRegistry(testCase.registry);

    CComPtr<IADQueryResultsetCache> cache;
    m_services->QueryService(IID_IADQueryResultsetCache, IID_IADQueryResultsetCache, reinterpret_cast<void**>(&cache));
    MailMsgEnvelope envelope;
    std::string error;
    if (!Platform::ParseMailMsgEnvelope(testCase.envelope, envelope, error))
        throw std::runtime_error(testCase.name + " envelope: " + error);
    // The envelope sender gets an entry with no data. The case's own directory entries are added
    // after it, including any for the same address.
    if (cache && envelope.senderSmtp)
        cache->Add(envelope.senderSmtp->GetString(), nullptr, 0);
    for (const auto& [address, attributes] : testCase.directory) {
        const std::vector<BYTE> bytes = DirectoryRecord(attributes);
        if (cache)
            cache->Add(address.c_str(), bytes.empty() ? nullptr : bytes.data(), static_cast<int>(bytes.size()));
    }

    Outcome outcome;
    const CComPtr<IMailMsgProperties> message = MakeMessage(InputOf(testCase), testCase.envelope);
    // This is the message content before processing, taken from the message object rather than
    // from the input bytes.
    outcome.input = ContentOf(message);

    // These snapshots let the outcome report only what this ProcessMessage call appended or
    // created.
    const size_t logBefore = FolderText(m_installation.Path("Logs")).size();
    const size_t statisticsBefore = FolderText(m_installation.Path("Statistics")).size();
    const std::vector<std::string> archiveBefore = ListFiles(m_installation.Path("Archive"));
    // Events from setup or earlier runs are dropped, so the outcome holds only this call's events.
    m_events.clear();

    // The same random numbers for every run (content ids, unique names).
    Platform::Srand(1);
    outcome.result = Process(message);

    DWORD status = 0;
    // The status is taken only if the property can be read; otherwise outcome.status keeps the
    // value Outcome starts with.
    if (SUCCEEDED(message->GetDWORD(IMMPID_MP_MESSAGE_STATUS, &status)))
        outcome.status = status;
    outcome.content = ContentOf(message);
    outcome.events = m_events;
    for (const std::string& line : Lines(FolderText(m_installation.Path("Logs")).substr(logBefore)))
        outcome.logLines.push_back(StripLogPrefix(line));
    // Statistics rows are split with the first character of the case's separator, which is ';' by
    // default.
    const char separator = Text(testCase.settings, "Separator", ";")[0];
    for (const std::string& line : Lines(FolderText(m_installation.Path("Statistics")).substr(statisticsBefore))) {
        // Empty lines and the header line, which starts with "subject", are not rows.
        if (!line.empty() && line.rfind("subject", 0) != 0)
            outcome.statisticsRows.push_back(SplitCsv(line, separator));
    }
    const std::string archiveRoot = m_installation.Path("Archive") + "/";
    for (const std::string& file : ListFiles(m_installation.Path("Archive"))) {
        // binary_search works because ListFiles returns sorted paths. Names are stored relative to
        // the Archive folder.
        if (!std::binary_search(archiveBefore.begin(), archiveBefore.end(), file))
            outcome.archiveFiles.emplace_back(file.substr(archiveRoot.size()), ReadFile(file));
    }
    return outcome;
}

}  // namespace ProcessorTest
