/*
 * Keeps one process-wide instance. Load always unloads first, then loads the English module from
 * the program's folder if it is there, points the resource store at its root and sets kEnglish.
 * Unload clears the store's root only when a module was loaded, then sets kPolish.
 */
#include "libraries/kvui/CLanguageResources.h"

#include "base/KvFolders.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiLog.h"
#include "rules/SampleRuleTexts.h"

CLanguageResources& CLanguageResources::GetInstance()
{
    static CLanguageResources instance;
    return instance;
}

CLanguageResources::~CLanguageResources() { Unload(); }

void CLanguageResources::Load()
{
    Unload();
    const KvFsPathA path = GetModulePath(nullptr).GetFolder().Combine(kEnglishResourceLibrary);
    if (!path.Exists())
        return;
    if (!m_module.Load(QStringFromAnsiPath(path))) {
        KvUiLogError(m_module.ErrorText() + "; the built-in texts stay in use");
        return;
    }
    KvResourceStore::Instance().SetModuleRoot(m_module.Root());
    m_language = kEnglish;
}

void CLanguageResources::Unload()
{
    if (m_module.IsLoaded())
        KvResourceStore::Instance().SetModuleRoot(QString());
    m_module.Unload();
    m_language = kPolish;
}

std::vector<KvAccelerator> CLanguageResources::LoadAccelerators(int table) const
{
    return KvResourceStore::Instance().Accelerators(table).value_or(std::vector<KvAccelerator>());
}
