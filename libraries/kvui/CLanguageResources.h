// The program's language: when the English resource module (ResEN.rcc, data
// only) lies in the program's folder, it becomes the current resource
// module, asked before the program's own Polish pack; otherwise, or when it
// is damaged, the Polish pack alone is used.
#pragma once

#include <vector>

#include "libraries/kvui/KvRccImage.h"
#include "libraries/kvui/KvResourceSpecs.h"

class CLanguageResources {
public:
    static constexpr int kEnglish = 9;
    static constexpr int kPolish = 21;

    static CLanguageResources& GetInstance();

    void Load();
    // Drops the module again (at exit, or before loading another).
    void Unload();

    int GetLanguage() const { return m_language; }
    bool IsModuleLoaded() const { return m_module.IsLoaded(); }
    // An accelerator table of the current resources (empty when missing).
    std::vector<KvAccelerator> LoadAccelerators(int table) const;

private:
    CLanguageResources() = default;
    ~CLanguageResources();

    KvRccImage m_module;
    int m_language = kPolish;
};
