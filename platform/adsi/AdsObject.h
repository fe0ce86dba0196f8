// A directory object bound by name: IADs (IADsGroup for groups),
// IDirectorySearch below it and IDirectoryObject for its own attributes.
// Failures put their description into the thread's error object; every call
// clears it first, so a failure never shows an older one.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "platform/adsi/AdsAttributes.h"
#include "platform/adsi/AdsLocation.h"
#include "platform/adsi/Iads.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/ObjectRoot.h"

namespace Adsi {

class CAdsObjectImpl : public CComObjectRootEx<CComMultiThreadModel>,
                       public Com::IDispatchStubImpl<IADsGroup>,
                       public IDirectorySearch,
                       public IDirectoryObject,
                       public ISupportErrorInfo {
public:
    // Reads the entry's class first: fails when there is no such entry.
    static HRESULT Bind(const AdsLocation& location, const std::string& dn, REFIID riid, void** object);
    // The entry whose objectSid is `sid`, searched below the provider's root.
    static HRESULT BindBySid(const AdsLocation& location, const std::string& sid, REFIID riid, void** object);
    // Without reading: a search root, whose class is read when asked for.
    static HRESULT Create(const AdsLocation& location, const std::string& dn, REFIID riid, void** object);

    ~CAdsObjectImpl();
    void Init(const AdsLocation& location, const std::string& dn, const std::string& className);

    HRESULT InternalQueryInterface(REFIID riid, void** object);

    // IADs, IADsGroup
    HRESULT get_Class(BSTR* value) override;
    HRESULT get_ADsPath(BSTR* value) override;
    HRESULT Get(BSTR name, VARIANT* value) override;
    HRESULT Members(IADsMembers** members) override;

    // IDirectorySearch
    HRESULT SetSearchPreference(PADS_SEARCHPREF_INFO preferences, DWORD count) override;
    HRESULT ExecuteSearch(LPWSTR filter, LPWSTR* names, DWORD count, PADS_SEARCH_HANDLE handle) override;
    HRESULT GetFirstRow(ADS_SEARCH_HANDLE handle) override;
    HRESULT GetNextRow(ADS_SEARCH_HANDLE handle) override;
    HRESULT GetNextColumnName(ADS_SEARCH_HANDLE handle, LPWSTR* name) override;
    HRESULT GetColumn(ADS_SEARCH_HANDLE handle, LPWSTR name, PADS_SEARCH_COLUMN column) override;
    HRESULT FreeColumn(PADS_SEARCH_COLUMN column) override;
    HRESULT CloseSearchHandle(ADS_SEARCH_HANDLE handle) override;

    // IDirectoryObject
    HRESULT GetObjectAttributes(LPWSTR* names, DWORD count, PADS_ATTR_INFO* attributes, DWORD* returned) override;

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

private:
    struct SearchResult;

    HRESULT ReadEntry(const AttributeSelection& selection, DirectoryEntry& entry, const IID& iid);
    HRESULT LoadClass();
    HRESULT MoveToRow(SearchResult* search, size_t row);
    SearchResult* Find(ADS_SEARCH_HANDLE handle);

    AdsLocation m_location;
    std::string m_dn;
    std::string m_class;  // empty until read
    SearchScope m_scope = SearchScope::Subtree;
    size_t m_sizeLimit = 0;
    std::map<void*, std::unique_ptr<SearchResult>> m_searches;
    std::optional<DirectoryEntry> m_properties;  // the attributes IADs::Get has read
};

}  // namespace Adsi
