// The CDO message objects as the system uses them: a message with its body
// parts, data source and configuration, the field collections of parts and
// configurations, and the ADO stream that loads a file into a message.
// The classes are built into kvcom and created by CLSID or ProgID
// (CDO.Message, CDO.Configuration, ADODB.Stream). How a message decides
// which part is a body, and what putting a body or a part does, is written
// down in MimeDocument.h.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

KV_DEFINE_GUID(CLSID_Message, "{CD000001-8B95-11D1-82DB-00C04FB1625D}");
KV_DEFINE_GUID(CLSID_Configuration, "{CD000002-8B95-11D1-82DB-00C04FB1625D}");
KV_DEFINE_GUID(CLSID_Stream, "{00000566-0000-0010-8000-00AA006D2EA4}");

// How AddRelatedBodyPart's reference names the part.
enum CdoReferenceType : LONG { cdoRefTypeId = 0, cdoRefTypeLocation = 1 };
// Configuration field sendusing: only the pickup folder is offered here.
enum CdoSendUsing : LONG { cdoSendUsingPickup = 1, cdoSendUsingPort = 2 };

// Field names. Mail header fields are "urn:schemas:mailheader:" and the
// header's name; names compare without regard to case.
inline constexpr char16_t cdoSendUsingMethod[] = u"urn:schemas:configuration:sendusing";
inline constexpr char16_t cdoSMTPServerPickupDirectory[] = u"urn:schemas:configuration:smtpserverpickupdirectory";
inline constexpr char16_t cdoMailHeaderPrefix[] = u"urn:schemas:mailheader:";
inline constexpr char16_t cdoContentId[] = u"urn:schemas:mailheader:content-id";
inline constexpr char16_t cdoContentDisposition[] = u"urn:schemas:mailheader:content-disposition";

struct KV_COM_API Field : IUnknown {
    virtual HRESULT get_Name(BSTR* name) = 0;
    // VT_EMPTY for a field that has no value.
    virtual HRESULT get_Value(VARIANT* value) = 0;
    // Takes effect with the collection's Update.
    virtual HRESULT put_Value(VARIANT value) = 0;

protected:
    ~Field() = default;
};
KV_DECLARE_IID(Field, "{00000569-0000-0010-8000-00AA006D2EA4}")

struct KV_COM_API Fields : IUnknown {
    virtual HRESULT get_Count(LONG* count) = 0;
    // By name (VT_BSTR) or by position from 0 (VT_I4). A name that is not
    // there yet gives a new, empty field.
    virtual HRESULT get_Item(VARIANT index, Field** field) = 0;
    // Writes the values put since the last Update.
    virtual HRESULT Update() = 0;

protected:
    ~Fields() = default;
};
KV_DECLARE_IID(Fields, "{00000564-0000-0010-8000-00AA006D2EA4}")

struct IBodyParts;

struct KV_COM_API IBodyPart : IUnknown {
    virtual HRESULT get_BodyParts(IBodyParts** parts) = 0;
    // "type/subtype".
    virtual HRESULT get_ContentMediaType(BSTR* mediaType) = 0;
    // The charset parameter; empty when there is none.
    virtual HRESULT get_Charset(BSTR* charset) = 0;
    // From the disposition's filename or the type's name parameter; empty when none.
    virtual HRESULT get_FileName(BSTR* fileName) = 0;
    virtual HRESULT get_ContentTransferEncoding(BSTR* encoding) = 0;
    virtual HRESULT get_Fields(Fields** fields) = 0;

protected:
    ~IBodyPart() = default;
};
KV_DECLARE_IID(IBodyPart, "{CD000021-8B95-11D1-82DB-00C04FB1625D}")

struct KV_COM_API IBodyParts : IUnknown {
    virtual HRESULT get_Count(LONG* count) = 0;
    // From 1 to Count.
    virtual HRESULT get_Item(LONG index, IBodyPart** part) = 0;

protected:
    ~IBodyParts() = default;
};
KV_DECLARE_IID(IBodyParts, "{CD000023-8B95-11D1-82DB-00C04FB1625D}")

struct KV_COM_API IConfiguration : IUnknown {
    virtual HRESULT get_Fields(Fields** fields) = 0;

protected:
    ~IConfiguration() = default;
};
KV_DECLARE_IID(IConfiguration, "{CD000022-8B95-11D1-82DB-00C04FB1625D}")

struct KV_COM_API IDataSource : IUnknown {
    // "IStream": binds the message to the stream and reads it from its
    // start; "_Stream": the same for an ADO stream, where a pickup file
    // (PickupFile.h) gives the message after its envelope lines and Send
    // goes to that envelope.
    virtual HRESULT OpenObject(IUnknown* source, BSTR interfaceName) = 0;
    // Writes the whole message into the bound stream from offset 0, sets the
    // stream's size to the new length and commits it. A changed message whose
    // damaged MIME would read back differently is refused (the HRESULT of
    // ERROR_INVALID_DATA) and the stream keeps what it held.
    virtual HRESULT Save() = 0;
    virtual HRESULT get_IsDirty(VARIANT_BOOL* dirty) = 0;

protected:
    ~IDataSource() = default;
};
KV_DECLARE_IID(IDataSource, "{CD000029-8B95-11D1-82DB-00C04FB1625D}")

struct KV_COM_API IMessage : IUnknown {
    virtual HRESULT get_Subject(BSTR* subject) = 0;
    virtual HRESULT put_Subject(BSTR subject) = 0;
    // Address fields read decoded; an ASCII value is written as it stands.
    virtual HRESULT get_From(BSTR* from) = 0;
    virtual HRESULT put_From(BSTR from) = 0;
    virtual HRESULT get_To(BSTR* to) = 0;
    virtual HRESULT put_To(BSTR to) = 0;
    // Bodies read decoded to Unicode (empty when there is none); put writes
    // into the body's own charset.
    virtual HRESULT get_TextBody(BSTR* text) = 0;
    virtual HRESULT put_TextBody(BSTR text) = 0;
    virtual HRESULT get_HTMLBody(BSTR* html) = 0;
    virtual HRESULT put_HTMLBody(BSTR html) = 0;
    // The whole message as a part.
    virtual HRESULT get_BodyPart(IBodyPart** part) = 0;
    // S_OK with null when the message has no such body.
    virtual HRESULT get_TextBodyPart(IBodyPart** part) = 0;
    virtual HRESULT get_HTMLBodyPart(IBodyPart** part) = 0;
    virtual HRESULT get_Attachments(IBodyParts** attachments) = 0;
    virtual HRESULT get_DataSource(IDataSource** dataSource) = 0;
    virtual HRESULT get_Configuration(IConfiguration** configuration) = 0;
    virtual HRESULT putref_Configuration(IConfiguration* configuration) = 0;
    // Reads the file `url` (a path) into a part related to the HTML body.
    virtual HRESULT AddRelatedBodyPart(BSTR url, BSTR reference, LONG referenceType, BSTR userName,
                                       BSTR password, IBodyPart** part) = 0;
    virtual HRESULT AddAttachment(BSTR url, BSTR userName, BSTR password, IBodyPart** part) = 0;
    // Through the pickup folder of the configuration (PickupFile.h): the
    // sender from From, the recipients from To, Cc and Bcc (or the envelope
    // of the pickup file the message was opened from); the Bcc field is
    // left out of the file. Only sendusing 1 (pickup) is offered.
    virtual HRESULT Send() = 0;

protected:
    ~IMessage() = default;
};
KV_DECLARE_IID(IMessage, "{CD000020-8B95-11D1-82DB-00C04FB1625D}")

// The text and HTML bodies of a message as UTF-16 strings, handed over
// whole. IMessage moves them as BSTRs, which copy: a large body would be
// held twice over while it changes hands. Our own message offers this
// interface as well, and whoever reads or replaces a whole body asks for it
// first.
struct KV_COM_API IMessageBodies : IUnknown {
    // As get_TextBody / get_HTMLBody; the text is moved into `text`.
    virtual HRESULT GetBody(bool html, std::u16string* text) = 0;
    // As put_TextBody / put_HTMLBody; the text is read where it lies.
    virtual HRESULT PutBody(bool html, std::u16string_view text) = 0;

protected:
    ~IMessageBodies() = default;
};
KV_DECLARE_IID(IMessageBodies, "{4B141846-8422-451A-A9D3-9C0EAF8015F1}")

// The ADO stream: a byte holder that loads a file. It is an IStream as well.
struct KV_COM_API _Stream : IUnknown {
    virtual HRESULT Open(VARIANT source, LONG mode, LONG options, BSTR userName, BSTR password) = 0;
    virtual HRESULT LoadFromFile(BSTR fileName) = 0;
    virtual HRESULT SaveToFile(BSTR fileName, LONG options) = 0;
    virtual HRESULT get_Size(LONG* size) = 0;
    virtual HRESULT Close() = 0;

protected:
    ~_Stream() = default;
};
KV_DECLARE_IID(_Stream, "{00000565-0000-0010-8000-00AA006D2EA4}")
