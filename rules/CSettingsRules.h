// settings.dat next to a module: the rule list and the tool settings in one
// archive image (int 2, the rule block, the tool-settings block). Without
// the file the store holds the sample rules, all disabled.
#pragma once

#include <memory>

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"
#include "rules/CRuleDescContainer.h"
#include "rules/CToolsFileSettings.h"

class KvMemoryArchive;

class CSettingsRules {
public:
    enum class LoadResult {
        Loaded,       // the file was read whole
        SampleRules,  // no file: the sample rules took its place
        Unreadable,   // empty or unreadable file: nothing changed
        Damaged,      // the image ended early or was out of step: what was read whole is kept
    };

    explicit CSettingsRules(HMODULE module);
    virtual ~CSettingsRules() = default;

    // The folder of the module, joined with "settings.dat".
    CStringA GetFilePath() const;
    // The log line for a load that did not read the file whole; empty for
    // Loaded and SampleRules.
    CStringA GetLoadErrorText(LoadResult result) const;

    // Never raises; an Unreadable or Damaged result is for the caller to log
    // (GetLoadErrorText).
    LoadResult Load();
    // The same for the messages of a process: the settings of `module`'s
    // settings.dat as last read, shared and never changed; the file is read
    // again only when it changed (Platform::FileStamp), so a saved change
    // applies to the next message. Without a readable file a new store is
    // made each time, as Load makes it.
    static LoadResult LoadShared(HMODULE module, std::shared_ptr<const CSettingsRules>& settings);
    // Reads an image (the position at its start). Loaded or Damaged.
    LoadResult LoadFromArchive(KvMemoryArchive& archive);
    // Replaces settings.dat by the image (Platform::ReplaceFileAtomically:
    // readers see the old or the new file whole, and the service keeps
    // reading it through the old file's owner, group and mode). False,
    // settings.dat untouched, the last error and `*problem` (ANSI text that
    // names the file or folder) telling why, when that fails. Saved, `*problem`
    // holds a warning (the folder not synced) or is empty.
    bool Save(CStringA* problem = nullptr) const;
    void SaveToArchive(KvMemoryArchive& archive) const;

    // Four disabled footer rules with templates under the module folder's
    // "Templates", and default tool settings (whose folders are created).
    void CreateSampleRules();

    CRuleDescContainer& GetRules() { return m_rules; }
    const CRuleDescContainer& GetRules() const { return m_rules; }
    CToolsFileSettings& GetToolsSettings() { return m_tools; }
    const CToolsFileSettings& GetToolsSettings() const { return m_tools; }

private:
    HMODULE m_module;
    CRuleDescContainer m_rules;
    CToolsFileSettings m_tools;
};
