// A part of a CDO message: one entity of its MIME tree, or the message as a
// whole (which part that is is looked up at each call, so it follows the
// message when a body put wraps it into a multipart).
#pragma once

#include <vector>

#include "platform/cdo/CdoInterfaces.h"
#include "platform/cdo/GObjectPtr.h"
#include "platform/cdo/SharedDocument.h"
#include "platform/com/ObjectRoot.h"

namespace Cdo {

class CCdoBodyPart : public CComObjectRootEx<CComMultiThreadModel>, public IBodyPart {
public:
    KV_COM_INTERFACES(IBodyPart)

    // `object` null: the message's top part.
    static HRESULT Create(SharedDocumentPtr document, GMimeObject* object, IBodyPart** part);

    HRESULT get_BodyParts(IBodyParts** parts) override;
    HRESULT get_ContentMediaType(BSTR* mediaType) override;
    HRESULT get_Charset(BSTR* charset) override;
    HRESULT get_FileName(BSTR* fileName) override;
    HRESULT get_ContentTransferEncoding(BSTR* encoding) override;
    HRESULT get_Fields(Fields** fields) override;

protected:
    CCdoBodyPart() = default;
    ~CCdoBodyPart() = default;

private:
    GMimeObject* Object() const;

    SharedDocumentPtr m_document;
    GObjectPtr<GMimeObject> m_object;
};

// A fixed list of parts of one message.
class CCdoBodyParts : public CComObjectRootEx<CComMultiThreadModel>, public IBodyParts {
public:
    KV_COM_INTERFACES(IBodyParts)

    static HRESULT Create(SharedDocumentPtr document, const std::vector<GMimeObject*>& objects, IBodyParts** parts);

    HRESULT get_Count(LONG* count) override;
    HRESULT get_Item(LONG index, IBodyPart** part) override;

protected:
    CCdoBodyParts() = default;
    ~CCdoBodyParts() = default;

private:
    SharedDocumentPtr m_document;
    std::vector<GObjectPtr<GMimeObject>> m_objects;
};

HRESULT ReturnString(std::string_view utf8, BSTR* out);
HRESULT ReturnString(std::u16string_view text, BSTR* out);

}  // namespace Cdo
