/*
 * Reads one directory record, either by search filter or by the object's distinguished name. Each
 * path tries the global catalog first when asked and falls back to the LDAP provider. Search binds
 * to the provider's top object, takes its first element as an IDirectorySearch and passes it to
 * ExecuteSearch. GetObjectAttributes opens the object by path and asks for the listed attributes.
 * Both store each returned attribute under its narrow name, record in m_globalCatalogUsed which
 * provider answered, and raise failures as exceptions.
 */
#include "rules/ad/KvADQuery.h"

#include <memory>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/adsi/AdsApi.h"
#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "rules/ad/AdsValueConversion.h"

namespace AD {

namespace {

void Trace(IADQueryTracer* tracer, const char* text)
{
    // The tracer is optional; without one every step runs untraced.
    if (tracer)
        tracer->Trace(text);
}

// The directory's own words on the failure of the last call, when it left
// any (the embedded directory names its file and line).
CStringA DirectoryCause()
{
    CComPtr<IErrorInfo> info;
    CComBSTR description;
    // Reads the error info left on the thread; the binds in this file clear it first, so a stale
    // text is not picked up.
    if (GetErrorInfo(0, &info) == S_OK && info && SUCCEEDED(info->GetDescription(&description)))
        return CStringA(CStringW(description.m_str));
    return CStringA();
}

// Why the directory could not be reached: in its own words, else the
// default server.
CStringA ContactFailureText()
{
    const CStringA cause = DirectoryCause();
    // With no description, the text names the default server; otherwise the description follows a
    // fixed lead-in.
    return cause.IsEmpty() ? CStringA("Failed to contact default LDAP server.")
                           : "Failed to contact the directory. " + cause;
}

// Frees the enumerator with the step's trace texts.
void FreeEnumerator(IEnumVARIANT* enumerator, IADQueryTracer* tracer, const char* failureText)
{
    Trace(tracer, "Attempting to frees an enumerator...");
    // A failure to free is only traced, never raised, so it cannot replace the error a caller is
    // about to throw.
    if (FAILED(ADsFreeEnumerator(enumerator)))
        Trace(tracer, failureText);
}

// Closes a search handle on the paths that leave without closing it.
class SearchHandleGuard {
public:
    SearchHandleGuard(IDirectorySearch* search, ADS_SEARCH_HANDLE handle) : m_search(search), m_handle(handle) {}
    ~SearchHandleGuard()
    {
        // A null handle means it was already closed by Close or never opened, so nothing is closed
        // twice.
        if (m_handle)
            m_search->CloseSearchHandle(m_handle);
    }
    SearchHandleGuard(const SearchHandleGuard&) = delete;
    SearchHandleGuard& operator=(const SearchHandleGuard&) = delete;

    // Closes it now, with the step's trace texts.
    void Close(IADQueryTracer* tracer)
    {
        Trace(tracer, "Attempting to close handle to search result...");
        const HRESULT hr = m_search->CloseSearchHandle(m_handle);
        // Cleared before the result is checked, so the destructor does not close the handle again
        // even when this close failed.
        m_handle = nullptr;
        if (FAILED(hr))
            Trace(tracer, "...failure.");
    }

private:
    IDirectorySearch* m_search;
    ADS_SEARCH_HANDLE m_handle;
};

[[noreturn]] void RaiseComError(const _com_error& error)
{
    // Joins the COM error's description and its system message into one text exception.
    KV_THROW(Error::KvExceptionText, StrFormat("%S - %s", error.Description(), error.ErrorMessage()));
}

void StoreValue(KvADQueryResultset& record, LPCWSTR name, ADSTYPE type, const ADSVALUE* values, DWORD count)
{
    if (!name)
        return;
    // When BuildADValue yields no value, nothing is stored and the record has no entry for that
    // attribute.
    if (const KvADValuePtr value = BuildADValue(type, values, count))
        record.SetValue(CStringA(CStringW(name)), value);
}

}  // namespace

KvADQuery::KvADQuery() = default;
KvADQuery::~KvADQuery() = default;

KvADQueryResultsetPtr KvADQuery::Search(LPCWSTR* attributes, DWORD count, const CStringW& filter, int scope,
                                        bool useGlobalCatalog, IADQueryTracer* tracer)
{
    // Set to true, then cleared when the LDAP fallback runs, so after the call it tells whether
    // the global catalog bound.
    m_globalCatalogUsed = true;
    CComPtr<IADsContainer> container;
    HRESULT hr = E_FAIL;
    if (useGlobalCatalog) {
        Trace(tracer, "Search in GlobalCatalog. Attempting to bind to an ADSI object...");
        hr = ADsOpenObject(u"GC:", nullptr, nullptr, ADS_SECURE_AUTHENTICATION, IID_IADsContainer,
                           reinterpret_cast<void**>(&container));
        if (FAILED(hr))
            Trace(tracer, "...failure.");
    }
    if (!container) {
        m_globalCatalogUsed = false;
        Trace(tracer, "Search in LDAP server. Attempting to bind to an ADSI object...");
        // Clears the thread's error info so ContactFailureText reads only this bind's cause.
        SetErrorInfo(0, nullptr);
        hr = ADsOpenObject(u"LDAP:", nullptr, nullptr, ADS_SECURE_AUTHENTICATION, IID_IADsContainer,
                           reinterpret_cast<void**>(&container));
        if (FAILED(hr))
            Trace(tracer, "...failure.");
        if (!container)
            KV_THROW(Error::KvExceptionCommon, hr, ContactFailureText());
    }

    Trace(tracer, "Attempting to create enumerator for ADSI object...");
    IEnumVARIANT* enumerator = nullptr;
    hr = ADsBuildEnumerator(container, &enumerator);
    if (FAILED(hr))
        Trace(tracer, "...failure.");
    if (!enumerator)
        KV_THROW(Error::KvExceptionCommon, hr, "Failed to create enumerator.");

    CComVariant element;
    ULONG fetched = 0;
    // Only the first element of the provider's top object is fetched; it is the object searched
    // from.
    hr = enumerator->Next(1, &element, &fetched);
    if (FAILED(hr)) {
        FreeEnumerator(enumerator, tracer, "...failure.");
        KV_THROW(Error::KvExceptionCommon, hr,
                 StrFormat("Failed to fetch elements from AD query resultset. AD query: '%S'", filter));
    }
    // An empty enumeration or a non-dispatch element falls through to the error below.
    if (fetched == 1 && element.vt == VT_DISPATCH) {
        CComPtr<IDirectorySearch> search;
        if (element.pdispVal)
            element.pdispVal->QueryInterface(IID_IDirectorySearch, reinterpret_cast<void**>(&search));
        // The enumerator is freed before the search runs, as it is on each other path out of this
        // method.
        FreeEnumerator(enumerator, tracer, "...failed.");
        if (!search)
            throw Error::KvExceptionText("Failed to obtain directory search interface.");
        return ExecuteSearch(search, attributes, count, filter, scope, tracer);
    }
    FreeEnumerator(enumerator, tracer, "...failure.");
    KV_THROW(Error::KvExceptionText, StrFormat("Failed to get elements from AD query resultset. AD query: '%S'", filter));
}

KvADQueryResultsetPtr KvADQuery::ExecuteSearch(IDirectorySearch* search, LPCWSTR* attributes, DWORD count,
                                               const char16_t* filter, int scope, IADQueryTracer* tracer)
{
    KvADQueryResultsetPtr record(new KvADQueryResultset());
    // A missing search interface or filter gives an empty record.
    if (!search || !filter)
        return record;
    try {
        ADS_SEARCHPREF_INFO preference{};
        preference.dwSearchPref = ADS_SEARCHPREF_SEARCH_SCOPE;
        preference.vValue.dwType = ADSTYPE_INTEGER;
        preference.vValue.Integer = static_cast<ADS_INTEGER>(scope);
        Trace(tracer, "Attempting to set search preferences...");
        HRESULT hr = search->SetSearchPreference(&preference, 1);
        if (FAILED(hr)) {
            Trace(tracer, "...failure.");
            Com::ThrowComError(hr, search, IID_IDirectorySearch);
        }

        Trace(tracer, "Attempting to execute search...");
        ADS_SEARCH_HANDLE handle = nullptr;
        hr = search->ExecuteSearch(const_cast<LPWSTR>(filter), const_cast<LPWSTR*>(attributes), count, &handle);
        if (FAILED(hr)) {
            Trace(tracer, "...failure.");
            Com::ThrowComError(hr, search, IID_IDirectorySearch);
        }
        // From here every exit closes the handle: Close on the normal paths, and the guard's
        // destructor when an exception leaves.
        SearchHandleGuard guard(search, handle);

        Trace(tracer, "Attempting to get the first row of search result...");
        hr = search->GetFirstRow(handle);
        if (FAILED(hr)) {
            Trace(tracer, "...failure.");
            Com::ThrowComError(hr, search, IID_IDirectorySearch);
        }
        // S_ADS_NOMORE_ROWS is a success code, so it is tested after FAILED; no row yields an
        // empty record.
        if (hr == S_ADS_NOMORE_ROWS) {
            guard.Close(tracer);
            return record;
        }

        // Only the first row: further matches are not read.
        LPWSTR name = nullptr;
        // Each name handed out is freed with FreeADsMem; a column that cannot be read is skipped
        // rather than raised.
        while (search->GetNextColumnName(handle, &name) == S_OK) {
            ADS_SEARCH_COLUMN column{};
            if (SUCCEEDED(search->GetColumn(handle, name, &column))) {
                StoreValue(*record, column.pszAttrName, column.dwADsType, column.pADsValues, column.dwNumValues);
                search->FreeColumn(&column);
            }
            FreeADsMem(name);
            name = nullptr;
        }
        FreeADsMem(name);
        guard.Close(tracer);
        return record;
    } catch (const _com_error& error) {
        // Turns any _com_error raised in the steps above into the text exception; exceptions of
        // other types pass through.
        RaiseComError(error);
    }
}

KvADQueryResultsetPtr KvADQuery::GetObjectAttributes(CStringW distinguishedName, LPCWSTR* attributes, DWORD count,
                                                     bool useGlobalCatalog, IADQueryTracer* tracer)
{
    // Same meaning as in Search: it ends true only when the global catalog opened the object.
    m_globalCatalogUsed = true;
    KvADQueryResultsetPtr record(new KvADQueryResultset());
    try {
        // Every occurrence of either provider prefix is removed before the name is joined to the
        // provider chosen below.
        distinguishedName.Replace(u"GC:", u"");
        distinguishedName.Replace(u"LDAP:", u"");
        const CStringA name(distinguishedName);

        CComPtr<IDirectoryObject> object;
        HRESULT hr = E_FAIL;
        if (useGlobalCatalog) {
            Trace(tracer, StrFormat("Search in GlobalCatalog. Trying to open object '%s'...", name));
            hr = ADsGetObject(CStringW(u"GC://" + distinguishedName), IID_IDirectoryObject,
                              reinterpret_cast<void**>(&object));
            if (FAILED(hr))
                Trace(tracer, "...failure.");
        }
        if (!object) {
            m_globalCatalogUsed = false;
            Trace(tracer, StrFormat("Search in LDAP server. Trying to open object '%s'...", name));
            SetErrorInfo(0, nullptr);
            hr = ADsGetObject(CStringW(u"LDAP://" + distinguishedName), IID_IDirectoryObject,
                              reinterpret_cast<void**>(&object));
            if (FAILED(hr))
                Trace(tracer, "...failure.");
            if (!object) {
                const CStringA cause = DirectoryCause();
                KV_THROW(Error::KvExceptionCommon, hr,
                         cause.IsEmpty() ? CStringA("Failed open the object.") : "Failed open the object. " + cause);
            }
        }

        Trace(tracer, "Attempting to get object attributes...");
        PADS_ATTR_INFO info = nullptr;
        DWORD returned = 0;
        hr = object->GetObjectAttributes(const_cast<LPWSTR*>(attributes), count, &info, &returned);
        if (FAILED(hr)) {
            Trace(tracer, "...failure.");
            Com::ThrowComError(hr, object, IID_IDirectoryObject);
        }
        // A success with no attribute block is raised as an error rather than read as an empty
        // record.
        if (!info)
            KV_THROW(Error::KvExceptionCommon, hr, "Failed to obtain object attributes.");
        const std::unique_ptr<ADS_ATTR_INFO, decltype(&FreeADsMem)> freeInfo(info, &FreeADsMem);
        // Only the returned entries are read, so an attribute not in the block is absent from the
        // record.
        for (DWORD i = 0; i < returned; ++i)
            StoreValue(*record, info[i].pszAttrName, info[i].dwADsType, info[i].pADsValues, info[i].dwNumValues);
        return record;
    } catch (const _com_error& error) {
        RaiseComError(error);
    }
}

}  // namespace AD
