#include "rules/CSettingsRules.h"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "base/KvFileWrite.h"
#include "base/KvFolders.h"
#include "base/KvMemoryArchive.h"
#include "base/StrFormat.h"
#include "platform/fs/FileStamp.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/KernelFolders.h"
#include "platform/fs/ReplaceFile.h"
#include "platform/win32/WinError.h"
#include "rules/ArchiveReads.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/SampleRuleTexts.h"

namespace {

constexpr const char* kFileName = "settings.dat";
constexpr int32_t kFileVersion = 2;
// A new settings.dat: the service, under another user, must read it.
constexpr mode_t kNewFileMode = 0644;

struct SampleTemplates {
    const char* text;
    const char* html;
};

constexpr SampleTemplates kSampleTemplates[4] = {
    {"SampleCompany.txt", "SampleCompany.html"},
    {"SamplePersonal.txt", "SamplePersonal.html"},
    {"SampleConfidential.txt", "SampleConfidential.html"},
    {"SampleQuilvarest.txt", "SampleQuilvarest.html"},
};

// False when a template path or folder lies in a folder whose name the ANSI
// code page cannot spell (kept as the kernel's bytes, KernelFolders.h). The
// logs folder is not read back from the file: the logs go to the
// installation's own.
bool HoldsOnlyAnsiPaths(const CRuleDescContainer& rules, const CToolsFileSettings& tools)
{
    for (const CStringA* folder : {&tools.GetStatisticsFolder(), &tools.GetArchiveFolder()})
        if (!Platform::CodePageHolds(folder->view()))
            return false;
    for (const CRuleDescBasePtr& entry : rules)
        if (const auto* rule = dynamic_cast<const CRuleDescDisclaimer*>(entry.Get()))
            if (!Platform::CodePageHolds(rule->GetTextTemplatePath().view()) ||
                !Platform::CodePageHolds(rule->GetHtmlTemplatePath().view()))
                return false;
    return true;
}

}  // namespace

CSettingsRules::CSettingsRules(HMODULE module) : m_module(module), m_tools(module) {}

CStringA CSettingsRules::GetFilePath() const
{
    return GetModulePath(m_module).GetFolder().Combine(kFileName);
}

CStringA CSettingsRules::GetLoadErrorText(LoadResult result) const
{
    switch (result) {
    case LoadResult::Unreadable:
        return StrFormat("Cannot read the settings file '%s'; no rules are used.", GetFilePath());
    case LoadResult::Damaged:
        return StrFormat("The settings file '%s' is damaged; only the rules stored before the damage are used.",
                         GetFilePath());
    default:
        return CStringA();
    }
}

CSettingsRules::LoadResult CSettingsRules::Load()
{
    try {
        const KvFsPathA path(GetFilePath());
        if (!path.Exists()) {
            CreateSampleRules();
            return LoadResult::SampleRules;
        }
        KvMemoryArchive archive;
        if (!archive.LoadFromFile(path))
            return LoadResult::Unreadable;
        return LoadFromArchive(archive);
    } catch (...) {
        // Out of memory and the like: the store keeps what it has.
        return LoadResult::Damaged;
    }
}

CSettingsRules::LoadResult CSettingsRules::LoadShared(HMODULE module, std::shared_ptr<const CSettingsRules>& settings)
{
    struct Cached {
        std::string path;
        Platform::FileStamp stamp;
        std::shared_ptr<const CSettingsRules> settings;
        LoadResult result = LoadResult::Unreadable;
    };
    static std::mutex lock;
    static Cached cached;

    auto fresh = std::make_shared<CSettingsRules>(module);
    const std::string path = Platform::ToOsPath(fresh->GetFilePath().view());
    // Taken before reading: a change made meanwhile is read next time.
    const Platform::FileStamp stamp = Platform::GetFileStamp(path);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (stamp.exists && cached.settings && cached.path == path && cached.stamp == stamp) {
            settings = cached.settings;
            return cached.result;
        }
    }
    const LoadResult result = fresh->Load();
    settings = fresh;
    if (stamp.exists && (result == LoadResult::Loaded || result == LoadResult::Damaged)) {
        std::lock_guard<std::mutex> guard(lock);
        cached = {path, stamp, std::move(fresh), result};
    }
    return result;
}

CSettingsRules::LoadResult CSettingsRules::LoadFromArchive(KvMemoryArchive& archive)
{
    int32_t version = 0;
    ArchiveReads::ReadInt(archive, version);
    if (version != 0)
        m_rules.Load(archive);
    if (version > 1)
        m_tools.Load(archive);
    const bool damaged = archive.IsFailed() || archive.GetPosition() != archive.GetSize();
    return damaged ? LoadResult::Damaged : LoadResult::Loaded;
}

void CSettingsRules::SaveToArchive(KvMemoryArchive& archive) const
{
    archive.WriteInt(kFileVersion);
    m_rules.Save(archive);
    m_tools.Save(archive);
}

bool CSettingsRules::Save(CStringA* problem) const
{
    // The file holds its paths as ANSI text, which the administration
    // program and the service read: a path in a folder whose name that text
    // cannot spell would be read as another folder's.
    if (!HoldsOnlyAnsiPaths(m_rules, m_tools)) {
        if (problem)
            *problem = "the installation folder's name has characters the ANSI code page lacks, so the paths of "
                       "its templates and folders cannot be stored in the file (it holds them as ANSI text); nothing "
                       "is written";
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    KvMemoryArchive archive;
    SaveToArchive(archive);

    const Platform::ReplaceFileResult replaced = Platform::ReplaceFileAtomically(
        Platform::ToOsPath(GetFilePath().view()),
        std::string_view(reinterpret_cast<const char*>(archive.GetData()), archive.GetSize()), kNewFileMode);
    if (replaced) {
        if (problem)
            *problem = CStringA(Platform::FromOsPath(replaced.warning).c_str());
        return true;
    }
    if (problem)
        *problem = CStringA(Platform::FromOsPath(replaced.problem).c_str());
    // A folder that is not there reads as a path not found, not a file.
    errno = replaced.error;
    Platform::SetLastErrorFromErrno(Platform::ToOsPath(GetFilePath().view()));
    return false;
}

void CSettingsRules::CreateSampleRules()
{
    const KvFsPathA templates = GetModulePath(m_module).GetFolder().Combine("Templates");
    SelectSampleLanguage(m_module);
    m_rules.clear();
    for (int i = 0; i < 4; ++i) {
        CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
        rule->SetEnabled(false);
        rule->SetName(GetSampleText(i));
        rule->SetTextTemplatePath(templates.Combine(kSampleTemplates[i].text));
        rule->SetHtmlTemplatePath(templates.Combine(kSampleTemplates[i].html));
        rule->SetDescription(GetSampleText(4 + i));
        m_rules.push_back(rule);
    }
    m_tools.ResetToDefaults();
}
