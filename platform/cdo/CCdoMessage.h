// The CDO message: a MIME message read from and saved into a bound stream,
// changed through its properties and parts, and sent through the pickup
// folder. Failures come with an error object (description and source
// "CDO.Message") for the caller's COM error.
#pragma once

#include <optional>

#include "platform/cdo/CdoInterfaces.h"
#include "platform/cdo/PickupFile.h"
#include "platform/cdo/SharedDocument.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/Stream.h"

namespace Cdo {

class CCdoMessage : public CComObjectRootEx<CComMultiThreadModel>,
                    public CComCoClass<CCdoMessage, &CLSID_Message>,
                    public IMessage,
                    public IMessageBodies,
                    public IDataSource,
                    public ISupportErrorInfo {
public:
    KV_COM_INTERFACES(IMessage, IMessageBodies, IDataSource, ISupportErrorInfo)

    HRESULT FinalConstruct();

    // IMessage
    HRESULT get_Subject(BSTR* subject) override;
    HRESULT put_Subject(BSTR subject) override;
    HRESULT get_From(BSTR* from) override;
    HRESULT put_From(BSTR from) override;
    HRESULT get_To(BSTR* to) override;
    HRESULT put_To(BSTR to) override;
    HRESULT get_TextBody(BSTR* text) override;
    HRESULT put_TextBody(BSTR text) override;
    HRESULT get_HTMLBody(BSTR* html) override;
    HRESULT put_HTMLBody(BSTR html) override;
    HRESULT get_BodyPart(IBodyPart** part) override;
    HRESULT get_TextBodyPart(IBodyPart** part) override;
    HRESULT get_HTMLBodyPart(IBodyPart** part) override;
    HRESULT get_Attachments(IBodyParts** attachments) override;
    HRESULT get_DataSource(IDataSource** dataSource) override;
    HRESULT get_Configuration(IConfiguration** configuration) override;
    HRESULT putref_Configuration(IConfiguration* configuration) override;
    HRESULT AddRelatedBodyPart(BSTR url, BSTR reference, LONG referenceType, BSTR userName, BSTR password,
                               IBodyPart** part) override;
    HRESULT AddAttachment(BSTR url, BSTR userName, BSTR password, IBodyPart** part) override;
    HRESULT Send() override;

    // IMessageBodies
    HRESULT GetBody(bool html, std::u16string* text) override;
    HRESULT PutBody(bool html, std::u16string_view text) override;

    // IDataSource
    HRESULT OpenObject(IUnknown* source, BSTR interfaceName) override;
    HRESULT Save() override;
    HRESULT get_IsDirty(VARIANT_BOOL* dirty) override;

    // ISupportErrorInfo
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

protected:
    CCdoMessage() = default;
    ~CCdoMessage() = default;

private:
    HRESULT Fail(HRESULT hr, const char* description);
    HRESULT ReturnPart(GMimeObject* object, IBodyPart** part);
    // A property of the document, read or written under its lock.
    template <class Read>
    HRESULT Get(BSTR* out, Read read);
    template <class Write>
    HRESULT Put(Write write);

    SharedDocumentPtr m_document;
    CComPtr<IStream> m_boundStream;
    CComPtr<IConfiguration> m_configuration;
    // The envelope of a pickup file the message was opened from; Send goes
    // to it instead of the header's addresses. Guarded by the document's lock.
    std::optional<Platform::PickupEnvelope> m_envelope;
};

}  // namespace Cdo
