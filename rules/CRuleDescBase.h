// What every rule has: name, description, enabled, and whether the
// selection goes on after it.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "platform/win32/CStringT.h"

class KvMemoryArchive;

class CRuleDescBase : public CRefCountedT<FreeThreadedModel> {
public:
    CRuleDescBase() = default;
    ~CRuleDescBase() override = default;

    virtual int GetTypeId() const = 0;
    // int 3, enabled, name, description, process further rules.
    virtual void Save(KvMemoryArchive& archive) const;
    // Versions 1 to 3; another version marks the archive failed (its
    // record cannot be stepped over).
    virtual void Load(KvMemoryArchive& archive);

    virtual void SetName(const CStringA& name) { m_name = name; }
    virtual CStringA GetName() const { return m_name; }
    virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
    virtual bool IsEnabled() const { return m_enabled; }
    virtual void SetDescription(const CStringA& description) { m_description = description; }
    virtual CStringA GetDescription() const { return m_description; }
    virtual void SetProcessFurtherRules(bool processFurtherRules) { m_processFurtherRules = processFurtherRules; }
    virtual bool GetProcessFurtherRules() const { return m_processFurtherRules; }

private:
    CStringA m_name;
    CStringA m_description;
    bool m_enabled = true;
    bool m_processFurtherRules = false;
};

using CRuleDescBasePtr = CRefCountPtr<CRuleDescBase>;
