#include "rules/CSettingsRules.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "base/KvFileWrite.h"
#include "base/KvFolders.h"
#include "base/KvMemoryArchive.h"
#include "base/StrFormat.h"
#include "platform/win32/FileStamp.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/WinError.h"
#include "rules/ArchiveReads.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/SampleRuleTexts.h"

namespace {

constexpr const char* kFileName = "settings.dat";
constexpr int32_t kFileVersion = 2;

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

bool CSettingsRules::Save() const
{
    KvMemoryArchive archive;
    SaveToArchive(archive);

    const KvFsPathA path(GetFilePath());
    const CStringA temporary = path + "." + NewGuidString() + ".tmp";
    KvFileWrite file(temporary, FILE_SHARE_READ, CREATE_NEW);
    if (!file.IsOpen())
        return false;
    bool written = file.Write(archive.GetData(), archive.GetSize());
    written = file.Close() && written;
    const std::string osTemporary = Platform::ToOsPath(temporary.view());
    if (written && std::rename(osTemporary.c_str(), Platform::ToOsPath(path.view()).c_str()) == 0)
        return true;
    // The caller shows why: the clean-up must not change the reason.
    const DWORD error = written ? Platform::SetLastErrorFromErrno(Platform::ToOsPath(path.view())) : GetLastError();
    std::remove(osTemporary.c_str());
    SetLastError(error);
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
