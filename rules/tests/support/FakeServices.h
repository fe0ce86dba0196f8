// In-memory stand-ins of the sink's services for tests: a log that records
// its lines with their levels, and a directory cache backed by a map.
// Create them with `new` into a CComPtr; they delete themselves on the last
// Release.
#pragma once

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/win32/CStringT.h"
#include "rules/ad/ISimpleByteArray.h"
#include "sink/ServiceInterfaces.h"

namespace TestSupport {

// IUnknown for one interface, with a heap object's reference count.
template <class Interface>
class FakeComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == __uuidof(Interface)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_count; }
    ULONG Release() override
    {
        const ULONG count = --m_count;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    virtual ~FakeComObject() = default;

private:
    std::atomic<ULONG> m_count{0};
};

// A services container over a map; counts the services added.
class FakeServicesContainer : public FakeComObject<IServicesContainer> {
public:
    HRESULT AddService(REFGUID serviceId, IUnknown* service) override
    {
        ++adds;
        if (m_services.count(Key(serviceId)))
            return S_FALSE;
        m_services[Key(serviceId)] = CComPtr<IUnknown>(service);
        return S_OK;
    }
    HRESULT RemoveService(REFGUID serviceId) override
    {
        m_services.erase(Key(serviceId));
        return S_OK;
    }
    HRESULT QueryService(REFGUID serviceId, REFIID iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        const auto it = m_services.find(Key(serviceId));
        if (it == m_services.end() || !it->second)
            return E_NOINTERFACE;
        return it->second->QueryInterface(iid, out);
    }
    HRESULT RemoveAll() override
    {
        m_services.clear();
        return S_OK;
    }

    int adds = 0;

private:
    static std::string Key(REFGUID id) { return std::string(reinterpret_cast<const char*>(&id), sizeof(id)); }
    std::map<std::string, CComPtr<IUnknown>> m_services;
};

// Keeps every line it is given, with its level and kind, and which of them
// the configured level lets through (as the real log filters).
class FakeLogFile : public FakeComObject<ILogFile> {
public:
    struct Line {
        bool error;
        int level;
        std::string text;
    };

    HRESULT WriteInfo(const char* text, int level) override { return Record(false, text, level); }
    HRESULT WriteError(const char* text, int level) override { return Record(true, text, level); }
    void SetLevel(int level) override { m_level = level; }
    int GetLevel() override { return m_level; }
    void SetDaysToKeep(int count) override { m_daysToKeep = count; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    void RotateIfNeeded() override { ++m_rotateCalls; }

    // Every line given, whatever its level.
    const std::vector<Line>& AllLines() const { return m_lines; }
    // The texts a log at the configured level would have written.
    std::vector<std::string> WrittenTexts() const
    {
        std::vector<std::string> texts;
        for (const Line& line : m_lines) {
            if (line.level <= m_level)
                texts.push_back(line.text);
        }
        return texts;
    }
    int GetDaysToKeep() const { return m_daysToKeep; }
    bool IsEnabled() const { return m_enabled; }
    int GetRotateCalls() const { return m_rotateCalls; }

private:
    HRESULT Record(bool error, const char* text, int level)
    {
        m_lines.push_back({error, level, text ? text : ""});
        return S_OK;
    }

    std::vector<Line> m_lines;
    int m_level = 0;
    int m_daysToKeep = 30;
    bool m_enabled = true;
    int m_rotateCalls = 0;
};

// A cache without lifetimes: an entry lives until replaced. Keys compare
// ignoring case (A-Z). Records every call.
class FakeResultsetCache : public FakeComObject<IADQueryResultsetCache> {
public:
    struct Call {
        bool add;  // false: Find
        std::string key;
        int size;  // Add: the byte count given; Find: -1
    };

    bool Find(const char* key, ISimpleByteArray* receiver) override
    {
        m_calls.push_back({false, key ? key : "", -1});
        const auto it = m_entries.find(CStringA(key));
        if (it == m_entries.end())
            return false;
        if (receiver && !it->second.empty())
            receiver->Append(it->second.data(), static_cast<int>(it->second.size()));
        return true;
    }
    void Add(const char* key, const BYTE* data, int size) override
    {
        m_calls.push_back({true, key ? key : "", size});
        std::vector<BYTE>& entry = m_entries[CStringA(key)];
        entry.clear();
        if (data && size > 0)
            entry.assign(data, data + size);
    }

    // Test set-up: an entry with these bytes (none: "not in the directory").
    void Put(const char* key, const std::vector<BYTE>& bytes) { m_entries[CStringA(key)] = bytes; }
    bool Has(const char* key) const { return m_entries.count(CStringA(key)) != 0; }
    const std::vector<Call>& Calls() const { return m_calls; }

private:
    struct NoCaseLess {
        bool operator()(const CStringA& a, const CStringA& b) const { return a.CompareNoCase(b) < 0; }
    };
    std::map<CStringA, std::vector<BYTE>, NoCaseLess> m_entries;
    std::vector<Call> m_calls;
};

}  // namespace TestSupport
