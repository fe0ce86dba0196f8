/*
 * Exposes parts of a GMime document as COM body parts, a fixed list of parts, and a header-field
 * store. Each call locks the document's recursive mutex before touching GMime. A part or field
 * store that holds a null object resolves the message root again at each call. Child lists are
 * taken as a snapshot when get_BodyParts runs. Header fields reach callers through CCdoFields,
 * which reads and writes them via HeaderFieldStore.
 */
#include "platform/cdo/CCdoBodyPart.h"

#include "platform/cdo/CCdoFields.h"
#include "platform/win32/CodePage.h"

namespace Cdo {

// The BSTR is given the exact length, so embedded null characters survive. A failed allocation
// reports E_OUTOFMEMORY.
HRESULT ReturnString(std::u16string_view text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReturnString(std::string_view utf8, BSTR* out) { return ReturnString(Platform::Utf8ToUtf16(utf8), out); }

namespace {

// The header fields of one part as "urn:schemas:mailheader:<name>".
class HeaderFieldStore : public FieldStore {
public:
    // A null object stands for the message root, following the same rule as CCdoBodyPart.
    HeaderFieldStore(SharedDocumentPtr document, GMimeObject* object)
        : m_document(std::move(document)), m_object(GObjectPtr<GMimeObject>::Share(object))
    {
    }

    // There is one name per header in list order, so a repeated header such as Received gives
    // repeated names. Names are case-folded. The result is empty when there is no object.
    std::vector<std::u16string> Names() const override
    {
        std::lock_guard<std::recursive_mutex> guard(m_document->lock);
        std::vector<std::u16string> names;
        GMimeObject* object = Object();
        if (!object)
            return names;
        GMimeHeaderList* list = g_mime_object_get_header_list(object);
        for (int i = 0; i < g_mime_header_list_get_count(list); ++i)
            names.push_back(cdoMailHeaderPrefix
                + FoldName(Platform::Utf8ToUtf16(g_mime_header_get_name(g_mime_header_list_get_header_at(list, i)))));
        return names;
    }

    bool Read(const std::u16string& name, CComVariant& value) const override
    {
        std::string header;
        // The name check needs no document, so it runs before the lock is taken.
        if (!HeaderName(name, header))
            return false;
        std::lock_guard<std::recursive_mutex> guard(m_document->lock);
        const std::optional<std::u16string> text = m_document->document.GetHeader(Object(), header);
        if (!text)
            return false;
        value = CComVariant(text->c_str());
        return true;
    }

    HRESULT Write(const std::u16string& name, const VARIANT& value) override
    {
        std::string header;
        if (!HeaderName(name, header))
            return E_INVALIDARG;
        std::lock_guard<std::recursive_mutex> guard(m_document->lock);
        // VariantText turns unsupported variant types into empty text, so such a put writes an
        // empty header value.
        m_document->document.SetHeader(Object(), header, VariantText(value));
        return S_OK;
    }

private:
    // The prefix is matched case-insensitively, and the rest passes through unchanged. For
    // example, "URN:Schemas:MailHeader:Subject" gives "Subject". A name that is only the prefix is
    // refused because the header name would be empty.
    static bool HeaderName(const std::u16string& name, std::string& header)
    {
        const std::u16string_view prefix = cdoMailHeaderPrefix;
        if (name.size() <= prefix.size() || FoldName(std::u16string_view(name).substr(0, prefix.size())) != prefix)
            return false;
        header = Platform::Utf16ToUtf8(std::u16string_view(name).substr(prefix.size()));
        return true;
    }

    GMimeObject* Object() const { return m_object ? m_object.get() : m_document->document.Root(); }

    SharedDocumentPtr m_document;
    GObjectPtr<GMimeObject> m_object;
};

}  // namespace

HRESULT CCdoBodyPart::Create(SharedDocumentPtr document, GMimeObject* object, IBodyPart** part)
{
    if (!part)
        return E_POINTER;
    *part = nullptr;
    // CreateInstance returns the object with a reference count of zero. The AddRef below hands the
    // caller its one reference, and on failure *part stays null.
    CComObject<CCdoBodyPart>* created = nullptr;
    const HRESULT hr = CComObject<CCdoBodyPart>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    created->m_document = std::move(document);
    created->m_object = GObjectPtr<GMimeObject>::Share(object);
    created->AddRef();
    *part = created;
    return S_OK;
}

GMimeObject* CCdoBodyPart::Object() const { return m_object ? m_object.get() : m_document->document.Root(); }

// A part that is not multipart, or a missing root, gives an empty collection.
HRESULT CCdoBodyPart::get_BodyParts(IBodyParts** parts)
{
    if (!parts)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    std::vector<GMimeObject*> children;
    GMimeObject* object = Object();
    if (object && GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            children.push_back(g_mime_multipart_get_part(multipart, i));
    }
    return CCdoBodyParts::Create(m_document, children, parts);
}

HRESULT CCdoBodyPart::get_ContentMediaType(BSTR* mediaType)
{
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    return ReturnString(MimeDocument::MediaType(Object()), mediaType);
}

HRESULT CCdoBodyPart::get_Charset(BSTR* charset)
{
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    return ReturnString(MimeDocument::Charset(Object()), charset);
}

HRESULT CCdoBodyPart::get_FileName(BSTR* fileName)
{
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    return ReturnString(MimeDocument::FileName(Object()), fileName);
}

HRESULT CCdoBodyPart::get_ContentTransferEncoding(BSTR* encoding)
{
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    return ReturnString(MimeDocument::TransferEncoding(Object()), encoding);
}

HRESULT CCdoBodyPart::get_Fields(Fields** fields)
{
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    // m_object.get() may be null, so the store also follows the current root.
    return CCdoFields::Create(std::make_shared<HeaderFieldStore>(m_document, m_object.get()), fields);
}

HRESULT CCdoBodyParts::Create(SharedDocumentPtr document, const std::vector<GMimeObject*>& objects,
                              IBodyParts** parts)
{
    if (!parts)
        return E_POINTER;
    *parts = nullptr;
    CComObject<CCdoBodyParts>* created = nullptr;
    const HRESULT hr = CComObject<CCdoBodyParts>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    created->m_document = std::move(document);
    for (GMimeObject* object : objects)
        created->m_objects.push_back(GObjectPtr<GMimeObject>::Share(object));
    created->AddRef();
    *parts = created;
    return S_OK;
}

// No lock is needed, because m_objects is fixed once Create has run.
HRESULT CCdoBodyParts::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(m_objects.size());
    return S_OK;
}

HRESULT CCdoBodyParts::get_Item(LONG index, IBodyPart** part)
{
    if (!part)
        return E_POINTER;
    *part = nullptr;
    // The index is one-based. With 3 parts, indexes 1 to 3 are valid, and 0 and 4 give
    // E_INVALIDARG.
    if (index < 1 || static_cast<size_t>(index) > m_objects.size())
        return E_INVALIDARG;
    return CCdoBodyPart::Create(m_document, m_objects[static_cast<size_t>(index) - 1].get(), part);
}

}  // namespace Cdo
