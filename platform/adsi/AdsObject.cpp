/*
 * Implements a directory object over location.backend. Bind and BindBySid find the entry and its
 * class with one search; Create skips the read. Class and properties are read lazily and kept in
 * members. IDirectorySearch hands out the address of a SearchResult as the handle: ExecuteSearch
 * creates it in m_searches, GetFirstRow or GetNextRow must put it on a row before
 * GetNextColumnName or GetColumn, and CloseSearchHandle drops it. GetColumn and
 * GetObjectAttributes return AdsBlock memory that the caller frees with one call. Calls that read
 * or change member state hold ObjectLock.
 */
#include "platform/adsi/AdsObject.h"

#include "platform/adsi/AdsApi.h"
#include "platform/adsi/AdsFaults.h"
#include "platform/adsi/AdsMembers.h"
#include "platform/adsi/AdsPath.h"
#include "platform/adsi/AttributeTypes.h"
#include "platform/adsi/LdapDn.h"
#include "platform/adsi/LdapFilter.h"
#include "platform/win32/CodePage.h"

namespace Adsi {

HRESULT ReportFailure(const DirectoryStatus& status, const IID& iid)
{
    // The backend message is UTF-8; it goes through UTF-16 to the narrow form that
    // Com::ReportError takes.
    const std::string text = Platform::ToNarrow(Platform::Utf8ToUtf16(status.message));
    return Com::ReportError(status.hr, text.c_str(), "Directory", iid);
}

// State behind one search handle. started tells GetNextRow whether any row was visited. onRow is
// false before the first row and after the last. columns holds the current row's selected
// attributes, and nextColumn is the cursor that GetNextColumnName advances.
struct CAdsObjectImpl::SearchResult {
    std::vector<DirectoryEntry> entries;
    AttributeSelection selection;
    size_t row = 0;
    bool started = false;
    bool onRow = false;
    std::vector<AdsAttribute> columns;  // of the current row
    size_t nextColumn = 0;
};

namespace {

// Enough for ClassOf to work out a class, so binds and LoadClass read only these attributes.
const std::vector<std::string> kClassAttributes = {"objectClass", "structuralObjectClass"};

// The most specific class: the server's structuralObjectClass, else the last
// objectClass value (directories list them from the top down).
std::string ClassOf(const DirectoryEntry& entry)
{
    if (const DirectoryAttribute* structural = entry.Find("structuralObjectClass"))
        if (!structural->values.empty())
            return structural->values.front();
    if (const DirectoryAttribute* classes = entry.Find("objectClass"))
        if (!classes->values.empty())
            return classes->values.back();
    // An entry with neither class attribute, or only empty ones, is treated as top.
    return "top";
}

HRESULT CopyBstr(std::u16string_view text, BSTR* value)
{
    if (!value)
        return E_POINTER;
    *value = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT NewObject(const AdsLocation& location, const std::string& dn, const std::string& className, REFIID riid,
                  void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    CComObject<CAdsObjectImpl>* created = nullptr;
    HRESULT hr = CComObject<CAdsObjectImpl>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    // Holds a reference while QueryInterface runs; after a failed query, Release drops the count
    // to zero and destroys the object.
    created->AddRef();
    created->Init(location, dn, className);
    hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
}

// The one entry a search finds, or ERROR_DS_NO_SUCH_OBJECT.
HRESULT FindOne(const AdsLocation& location, const SearchRequest& request, DirectoryEntry& entry)
{
    std::vector<DirectoryEntry> entries;
    const DirectoryStatus status = location.backend->Search(location.provider, request, entries);
    if (status.Failed())
        return ReportFailure(status, GUID_NULL);
    if (entries.empty())
        return HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT);
    // When a search returns several entries, the first is used.
    entry = std::move(entries.front());
    return S_OK;
}

}  // namespace

HRESULT CAdsObjectImpl::Create(const AdsLocation& location, const std::string& dn, REFIID riid, void** object)
{
    // The empty class makes LoadClass read it from the server the first time it is needed.
    return NewObject(location, dn, std::string(), riid, object);
}

HRESULT CAdsObjectImpl::Bind(const AdsLocation& location, const std::string& dn, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    SearchRequest request;
    request.base = dn;
    // A base search on dn both checks that the entry exists and fetches its class; the dn the
    // server returned becomes the object's name.
    request.scope = SearchScope::Base;
    request.attributes = kClassAttributes;
    DirectoryEntry entry;
    const HRESULT hr = FindOne(location, request, entry);
    return FAILED(hr) ? hr : NewObject(location, entry.dn, ClassOf(entry), riid, object);
}

HRESULT CAdsObjectImpl::BindBySid(const AdsLocation& location, const std::string& sid, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    SearchRequest request;
    // The SID search starts at the provider's search root instead of a caller-given base.
    const DirectoryStatus status = location.backend->GetSearchRoot(location.provider, request.base);
    if (status.Failed())
        return status.hr;
    // sid holds raw bytes, which EscapeFilterBytes turns into a filter value; sizeLimit 1 asks for
    // at most one match.
    request.filter = "(objectSid=" + EscapeFilterBytes(sid) + ")";
    request.attributes = kClassAttributes;
    request.sizeLimit = 1;
    DirectoryEntry entry;
    const HRESULT hr = FindOne(location, request, entry);
    return FAILED(hr) ? hr : NewObject(location, entry.dn, ClassOf(entry), riid, object);
}

CAdsObjectImpl::~CAdsObjectImpl() = default;

void CAdsObjectImpl::Init(const AdsLocation& location, const std::string& dn, const std::string& className)
{
    m_location = location;
    m_dn = dn;
    m_class = className;
}

HRESULT CAdsObjectImpl::InternalQueryInterface(REFIID riid, void** object)
{
    // IADsGroup is offered only when the class, read from the server if not yet known, equals
    // group ignoring case; other interfaces skip this read.
    if (riid == IID_IADsGroup) {
        ObjectLock lock(this);
        if (FAILED(LoadClass()) || !EqualsNoCase(m_class, "group")) {
            if (object)
                *object = nullptr;
            return E_NOINTERFACE;
        }
    }
    return Com::QueryInterfaceOf<IADsGroup, Com::Alias<IADs, IADsGroup>, Com::Alias<IDispatch, IADsGroup>,
                                 IDirectorySearch, IDirectoryObject, ISupportErrorInfo>(this, riid, object);
}

HRESULT CAdsObjectImpl::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == IID_IADs || riid == IID_IADsGroup || riid == IID_IDirectorySearch || riid == IID_IDirectoryObject
               ? S_OK
               : S_FALSE;
}

HRESULT CAdsObjectImpl::ReadEntry(const AttributeSelection& selection, DirectoryEntry& entry, const IID& iid)
{
    SearchRequest request;
    request.base = m_dn;
    request.scope = SearchScope::Base;
    request.allAttributes = selection.all;
    request.attributes = selection.DirectoryNames();
    std::vector<DirectoryEntry> entries;
    DirectoryStatus status = m_location.backend->Search(m_location.provider, request, entries);
    // An empty result without a backend error means the entry is gone; it becomes
    // ERROR_DS_NO_SUCH_OBJECT, so entries.front() below is reached only when an entry exists.
    if (!status.Failed() && entries.empty())
        status = DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT),
                                        "The object '" + m_dn + "' is no longer in the directory.");
    if (status.Failed())
        return ReportFailure(status, iid);
    entry = std::move(entries.front());
    return S_OK;
}

HRESULT CAdsObjectImpl::LoadClass()
{
    // Bind and BindBySid set m_class up front; only objects from Create reach the read below.
    if (!m_class.empty())
        return S_OK;
    DirectoryEntry entry;
    AttributeSelection selection;
    selection.names = kClassAttributes;
    const HRESULT hr = ReadEntry(selection, entry, IID_IADs);
    if (SUCCEEDED(hr))
        m_class = ClassOf(entry);
    return hr;
}

HRESULT CAdsObjectImpl::get_Class(BSTR* value)
{
    SetErrorInfo(0, nullptr);
    if (!value)
        return E_POINTER;
    *value = nullptr;
    // LoadClass may write m_class, so the lock covers the read.
    ObjectLock lock(this);
    const HRESULT hr = LoadClass();
    return FAILED(hr) ? hr : CopyBstr(Platform::Utf8ToUtf16(m_class), value);
}

HRESULT CAdsObjectImpl::get_ADsPath(BSTR* value)
{
    if (!value)
        return E_POINTER;
    ObjectLock lock(this);
    // Rebuilt from provider, server and dn on each call, without contacting the server.
    return CopyBstr(BuildAdsPath(m_location.provider, m_location.server, m_dn), value);
}

HRESULT CAdsObjectImpl::Get(BSTR name, VARIANT* value)
{
    SetErrorInfo(0, nullptr);
    if (!value)
        return E_POINTER;
    VariantInit(value);
    if (!name || !*name)
        return E_ADS_BAD_PARAMETER;
    ObjectLock lock(this);
    // The BSTR's stored length, not a terminator, bounds the conversion.
    const std::string wanted = Platform::Utf16ToUtf8(std::u16string_view(name, SysStringLen(name)));
    AttributeSelection selection;
    selection.names = {wanted};
    // The first Get reads every attribute, as a property cache would; one
    // the server only hands out on request (operational) is read by name.
    if (!m_properties) {
        DirectoryEntry entry;
        AttributeSelection all;
        all.all = true;
        const HRESULT hr = ReadEntry(all, entry, IID_IADs);
        if (FAILED(hr))
            return hr;
        // Later Gets answer from this copy, so later server changes to the attributes it holds are
        // not seen.
        m_properties = std::move(entry);
    }
    std::vector<AdsAttribute> found = SelectAttributes(*m_properties, selection, m_location.provider, m_location.server);
    // A name accepted by IsSynthesizedAttribute gets no second read. For other names, the by-name
    // result is used once and not added to m_properties, so every such Get asks the server again.
    if (found.empty() && !IsSynthesizedAttribute(wanted)) {
        DirectoryEntry entry;
        const HRESULT hr = ReadEntry(selection, entry, IID_IADs);
        if (FAILED(hr))
            return hr;
        found = SelectAttributes(entry, selection, m_location.provider, m_location.server);
    }
    if (found.empty())
        return ReportFailure(DirectoryStatus::Error(E_ADS_PROPERTY_NOT_FOUND, "The object has no '" + wanted + "'."),
                             IID_IADs);
    return ToVariant(found.front(), value);
}

HRESULT CAdsObjectImpl::Members(IADsMembers** members)
{
    SetErrorInfo(0, nullptr);
    if (!members)
        return E_POINTER;
    *members = nullptr;
    ObjectLock lock(this);
    DirectoryEntry entry;
    AttributeSelection selection;
    selection.names = {"member"};
    const HRESULT hr = ReadEntry(selection, entry, IID_IADsGroup);
    if (FAILED(hr))
        return hr;
    const DirectoryAttribute* member = entry.Find("member");
    // A group without members gives an empty list, not a failure.
    return CAdsMembersImpl::Create(m_location, member ? member->values : std::vector<std::string>(), members);
}

HRESULT CAdsObjectImpl::SetSearchPreference(PADS_SEARCHPREF_INFO preferences, DWORD count)
{
    SetErrorInfo(0, nullptr);
    // A nonzero InjectedFault result is returned before the preferences are looked at.
    if (const HRESULT fault = InjectedFault(AdsCall::SetSearchPreference))
        return fault;
    // A null array is accepted only with a zero count.
    if (!preferences && count)
        return E_ADS_BAD_PARAMETER;
    ObjectLock lock(this);
    bool allUnderstood = true;
    for (DWORD i = 0; i < count; ++i) {
        ADS_SEARCHPREF_INFO& preference = preferences[i];
        // Each preference gets its own status, and a bad one does not stop the rest from being
        // processed.
        preference.dwStatus = ADS_STATUS_S_OK;
        const bool integer = preference.vValue.dwType == ADSTYPE_INTEGER;
        switch (preference.dwSearchPref) {
        case ADS_SEARCHPREF_SEARCH_SCOPE:
            // Only integer values up to ADS_SCOPE_SUBTREE become m_scope. The stored scope and
            // size limit apply to later ExecuteSearch calls, not to searches already run.
            if (!integer || preference.vValue.Integer > ADS_SCOPE_SUBTREE)
                preference.dwStatus = ADS_STATUS_INVALID_SEARCHPREFVALUE;
            else
                m_scope = static_cast<SearchScope>(preference.vValue.Integer);
            break;
        case ADS_SEARCHPREF_SIZE_LIMIT:
            if (!integer)
                preference.dwStatus = ADS_STATUS_INVALID_SEARCHPREFVALUE;
            else
                m_sizeLimit = preference.vValue.Integer;
            break;
        case ADS_SEARCHPREF_TIME_LIMIT:
        case ADS_SEARCHPREF_TIMEOUT:
        case ADS_SEARCHPREF_PAGESIZE:
        case ADS_SEARCHPREF_PAGED_TIME_LIMIT:
        case ADS_SEARCHPREF_CHASE_REFERRALS:
        case ADS_SEARCHPREF_ASYNCHRONOUS:
        case ADS_SEARCHPREF_CACHE_RESULTS:
            // Searches always run at once, with the configured time-outs and
            // without following referrals.
            break;
        default:
            preference.dwStatus = ADS_STATUS_INVALID_SEARCHPREF;
        }
        // Example: scope 2 plus an unknown preference gives statuses OK and INVALID_SEARCHPREF.
        // The call returns S_ADS_ERRORSOCCURRED, yet the scope is still applied.
        allUnderstood = allUnderstood && preference.dwStatus == ADS_STATUS_S_OK;
    }
    return allUnderstood ? S_OK : S_ADS_ERRORSOCCURRED;
}

HRESULT CAdsObjectImpl::ExecuteSearch(LPWSTR filter, LPWSTR* names, DWORD count, PADS_SEARCH_HANDLE handle)
{
    SetErrorInfo(0, nullptr);
    if (!handle)
        return E_ADS_BAD_PARAMETER;
    *handle = nullptr;
    if (const HRESULT fault = InjectedFault(AdsCall::ExecuteSearch))
        return fault;
    ObjectLock lock(this);
    SearchRequest request;
    request.base = m_dn;
    request.scope = m_scope;
    request.sizeLimit = m_sizeLimit;
    // A null or empty filter leaves request.filter at its default, which is then validated like
    // any other.
    if (filter && *filter)
        request.filter = Platform::Utf16ToUtf8(std::u16string_view(filter));
    std::string error;
    if (!ParseLdapFilter(request.filter, error))
        return ReportFailure(DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_FILTER_UNKNOWN),
                                                    "Invalid search filter: " + error),
                             IID_IDirectorySearch);
    // The result lives on the heap so its address stays fixed. That address is the handle, and
    // m_searches owns the result until CloseSearchHandle runs or the object is destroyed.
    auto search = std::make_unique<SearchResult>();
    search->selection = AttributeSelection::FromWide(names, count);
    request.allAttributes = search->selection.all;
    request.attributes = search->selection.DirectoryNames();
    const DirectoryStatus status = m_location.backend->Search(m_location.provider, request, search->entries);
    if (status.Failed())
        return ReportFailure(status, IID_IDirectorySearch);
    *handle = search.get();
    m_searches.emplace(search.get(), std::move(search));
    return S_OK;
}

CAdsObjectImpl::SearchResult* CAdsObjectImpl::Find(ADS_SEARCH_HANDLE handle)
{
    const auto it = m_searches.find(handle);
    return it == m_searches.end() ? nullptr : it->second.get();
}

HRESULT CAdsObjectImpl::MoveToRow(SearchResult* search, size_t row)
{
    search->row = row;
    search->started = true;
    // Example: with 2 entries, rows 0 and 1 return S_OK, while row 2 sets onRow false, clears the
    // columns and returns S_ADS_NOMORE_ROWS.
    search->onRow = row < search->entries.size();
    search->nextColumn = 0;
    search->columns.clear();
    if (!search->onRow)
        return S_ADS_NOMORE_ROWS;
    // Columns are selected once per row, so GetNextColumnName and GetColumn see the same set.
    search->columns =
        SelectAttributes(search->entries[row], search->selection, m_location.provider, m_location.server);
    return S_OK;
}

HRESULT CAdsObjectImpl::GetFirstRow(ADS_SEARCH_HANDLE handle)
{
    SetErrorInfo(0, nullptr);
    if (const HRESULT fault = InjectedFault(AdsCall::GetFirstRow))
        return fault;
    ObjectLock lock(this);
    SearchResult* search = Find(handle);
    return search ? MoveToRow(search, 0) : E_ADS_BAD_PARAMETER;
}

HRESULT CAdsObjectImpl::GetNextRow(ADS_SEARCH_HANDLE handle)
{
    SetErrorInfo(0, nullptr);
    ObjectLock lock(this);
    SearchResult* search = Find(handle);
    if (!search)
        return E_ADS_BAD_PARAMETER;
    // GetNextRow before GetFirstRow starts at row 0. After the last row, onRow stays false, so
    // further calls keep returning S_ADS_NOMORE_ROWS without moving.
    if (!search->started)
        return MoveToRow(search, 0);
    return search->onRow ? MoveToRow(search, search->row + 1) : S_ADS_NOMORE_ROWS;
}

HRESULT CAdsObjectImpl::GetNextColumnName(ADS_SEARCH_HANDLE handle, LPWSTR* name)
{
    SetErrorInfo(0, nullptr);
    if (!name)
        return E_ADS_BAD_PARAMETER;
    *name = nullptr;
    ObjectLock lock(this);
    SearchResult* search = Find(handle);
    // Column calls need a current row; before the first row or after the last they return
    // E_ADS_BAD_PARAMETER.
    if (!search || !search->onRow)
        return E_ADS_BAD_PARAMETER;
    if (search->nextColumn >= search->columns.size())
        return S_ADS_NOMORE_COLUMNS;
    const std::u16string text = Platform::Utf8ToUtf16(search->columns[search->nextColumn++].name);
    *name = AllocADsStr(text.c_str());
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAdsObjectImpl::GetColumn(ADS_SEARCH_HANDLE handle, LPWSTR name, PADS_SEARCH_COLUMN column)
{
    SetErrorInfo(0, nullptr);
    if (!column || !name)
        return E_ADS_BAD_PARAMETER;
    *column = ADS_SEARCH_COLUMN{};
    if (const HRESULT fault = InjectedFault(AdsCall::GetColumn))
        return fault;
    ObjectLock lock(this);
    SearchResult* search = Find(handle);
    if (!search || !search->onRow)
        return E_ADS_BAD_PARAMETER;
    const std::string wanted = Platform::Utf16ToUtf8(std::u16string_view(name));
    // The first column whose name matches ignoring case is returned; a name not among the row's
    // selected columns gives E_ADS_COLUMN_NOT_SET.
    for (const AdsAttribute& attribute : search->columns) {
        if (!EqualsNoCase(attribute.name, wanted))
            continue;
        // A zero-size root carries the name and values as its children, so one pointer frees the
        // whole column.
        AdsBlock block(0);
        const std::u16string columnName = Platform::Utf8ToUtf16(attribute.name);
        column->pszAttrName = block.String(columnName);
        column->pADsValues = ToAdsValues(attribute, block);
        // On any allocation failure the column is cleared, and block's destructor frees whatever
        // was made.
        if (!block.Root() || !column->pszAttrName || !column->pADsValues) {
            *column = ADS_SEARCH_COLUMN{};
            return E_OUTOFMEMORY;
        }
        column->dwADsType = attribute.type;
        column->dwNumValues = static_cast<DWORD>(attribute.values.size());
        // hReserved carries the root that FreeColumn later passes to FreeADsMem.
        column->hReserved = block.Release();
        return S_OK;
    }
    return E_ADS_COLUMN_NOT_SET;
}

HRESULT CAdsObjectImpl::FreeColumn(PADS_SEARCH_COLUMN column)
{
    if (!column)
        return E_ADS_BAD_PARAMETER;
    // FreeADsMem returns at once on null, so a column cleared by a failed GetColumn can still be
    // passed here.
    FreeADsMem(column->hReserved);
    *column = ADS_SEARCH_COLUMN{};
    return S_OK;
}

HRESULT CAdsObjectImpl::CloseSearchHandle(ADS_SEARCH_HANDLE handle)
{
    SetErrorInfo(0, nullptr);
    ObjectLock lock(this);
    // The search is erased before the injected fault is checked, so even a faulted close releases
    // the handle.
    const bool known = m_searches.erase(handle) > 0;
    if (const HRESULT fault = InjectedFault(AdsCall::CloseSearchHandle))
        return fault;
    return known ? S_OK : E_ADS_BAD_PARAMETER;
}

HRESULT CAdsObjectImpl::GetObjectAttributes(LPWSTR* names, DWORD count, PADS_ATTR_INFO* attributes, DWORD* returned)
{
    SetErrorInfo(0, nullptr);
    if (!attributes || !returned)
        return E_ADS_BAD_PARAMETER;
    *attributes = nullptr;
    *returned = 0;
    if (const HRESULT fault = InjectedFault(AdsCall::GetObjectAttributes))
        return fault;
    ObjectLock lock(this);
    const AttributeSelection selection = AttributeSelection::FromWide(names, count);
    DirectoryEntry entry;
    const HRESULT hr = ReadEntry(selection, entry, IID_IDirectoryObject);
    if (FAILED(hr))
        return hr;
    const std::vector<AdsAttribute> found = SelectAttributes(entry, selection, m_location.provider, m_location.server);
    // No matching attributes is success, with a null array and a zero count.
    if (found.empty())
        return S_OK;
    // The root is the ADS_ATTR_INFO array itself, zero-filled, and the names and values are its
    // children.
    AdsBlock block(found.size() * sizeof(ADS_ATTR_INFO));
    auto* infos = static_cast<PADS_ATTR_INFO>(block.Root());
    if (!infos)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < found.size(); ++i) {
        infos[i].pszAttrName = block.String(Platform::Utf8ToUtf16(found[i].name));
        infos[i].dwADsType = found[i].type;
        infos[i].pADsValues = ToAdsValues(found[i], block);
        infos[i].dwNumValues = static_cast<DWORD>(found[i].values.size());
        // Returning here destroys block, which frees the array and every string and value made so
        // far.
        if (!infos[i].pszAttrName || !infos[i].pADsValues)
            return E_OUTOFMEMORY;
    }
    *attributes = static_cast<PADS_ATTR_INFO>(block.Release());
    *returned = static_cast<DWORD>(found.size());
    return S_OK;
}

}  // namespace Adsi
