/*
 * Implements the CDO message over a SharedDocument that its body parts and attachment collections
 * share, so a change made through any of them shows in all. Each property read or write runs under
 * the document's recursive mutex through the Get and Put templates. OpenObject reads a stream
 * whole, strips a pickup envelope from an ADO stream, loads the document and binds the stream.
 * Save writes to that bound stream, so OpenObject must come first. Send reads the configuration,
 * builds an envelope, drops Bcc from a copy and writes a pickup file. The object lock guards the
 * bound stream and configuration; the document lock guards the document and the envelope.
 */
#include "platform/cdo/CCdoMessage.h"

#include <fstream>
#include <optional>
#include <iterator>

#include "platform/cdo/CCdoBodyPart.h"
#include "platform/cdo/CCdoConfiguration.h"
#include "platform/cdo/CCdoFields.h"
#include "platform/cdo/MediaTypes.h"
#include "platform/cdo/PickupFile.h"
#include "platform/com/ContentBuffer.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"

namespace Cdo {
namespace {

// The length comes from SysStringLen rather than a terminator, so embedded null characters stay in
// the view; a null BSTR reads as empty.
std::u16string_view View(BSTR text) { return std::u16string_view(text ? text : u"", SysStringLen(text)); }

// A file named by a URL argument: a path, or a file: URL.
std::u16string FilePath(BSTR url)
{
    std::u16string path(View(url));
    if (path.size() > 7 && Platform::CompareNoCase<char16_t>(std::u16string_view(path).substr(0, 7), u"file://") == 0)
        path.erase(0, 7);
    return path;
}

bool ReadWholeFile(const std::u16string& path, std::string& bytes)
{
    // Binary mode keeps the bytes as they are, with no line-end conversion.
    std::ifstream file(Platform::ToOsPath(path), std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // Only badbit is tested, because reaching the end of the file is the normal way the copy
    // stops.
    return !file.bad();
}

std::u16string FileNameOf(const std::u16string& path)
{
    // Both separators count, and a path with neither is its own name: "C:\dir/a.pdf" gives
    // "a.pdf".
    const size_t slash = path.find_last_of(u"/\\");
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Converts to the system ANSI code page, for error texts and the pickup folder path.
std::string Ansi(std::u16string_view text) { return Platform::ToNarrow(text, CP_ACP); }

// Changes that cannot be written without moving, dropping or altering the
// sender's bytes: the message is left as it came, and the error says why.
HRESULT RefuseChanges(const std::string& why)
{
    // A why of "x" gives "The message is left as it was: x.", reported with the HRESULT of
    // ERROR_INVALID_DATA.
    const std::string text = "The message is left as it was: " + why + ".";
    return Com::ReportError(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), text.c_str(), "CDO.Message", IID_IMessage);
}

// A field of a configuration as text (empty when it has no value).
std::u16string ConfigurationText(IConfiguration* configuration, const char16_t* name)
{
    // Each failing step returns empty text, so a missing configuration, collection, field or value
    // all read as unset.
    CComPtr<Fields> fields;
    if (!configuration || FAILED(configuration->get_Fields(&fields)) || !fields)
        return std::u16string();
    // A VT_BSTR index makes get_Item look the field up by name.
    CComVariant index(name);
    CComPtr<Field> field;
    if (FAILED(fields->get_Item(index, &field)) || !field)
        return std::u16string();
    CComVariant value;
    if (FAILED(field->get_Value(&value)))
        return std::u16string();
    return VariantText(value);
}

// A stream's whole content: its buffer, shared, where it offers that; else
// read from the start into a buffer of the size it states.
HRESULT ReadWhole(IStream* stream, SharedBytes& bytes)
{
    // Where the stream offers its buffer, the bytes are shared rather than copied.
    CComPtr<IContentBuffer> buffer;
    if (SUCCEEDED(stream->QueryInterface(IID_IContentBuffer, reinterpret_cast<void**>(&buffer))) && buffer)
        return buffer->GetContentBuffer(&bytes);
    LARGE_INTEGER start{};
    // Reading always starts from offset 0, whatever the stream's current position.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::string read;
    STATSTG statistics{};
    // The stated size only reserves capacity. A failed Stat, or a size of 0xFFFFFFFF bytes or
    // more, skips the reservation, and the loop grows the string as it reads.
    if (SUCCEEDED(stream->Stat(&statistics, STATFLAG_NONAME)) && statistics.cbSize.QuadPart < 0xFFFFFFFFull)
        read.reserve(static_cast<size_t>(statistics.cbSize.QuadPart));
    char block[65536];
    for (;;) {
        ULONG done = 0;
        const HRESULT hr = stream->Read(block, sizeof block, &done);
        if (FAILED(hr))
            return hr;
        // Only a read of zero bytes ends the loop; a short read is followed by another.
        if (done == 0)
            break;
        read.append(block, done);
    }
    bytes = std::make_shared<const std::string>(std::move(read));
    return S_OK;
}

// Replaces a stream's whole content (not yet committed): handed over where
// the stream takes a buffer, else written from the start.
HRESULT WriteWhole(IStream* stream, const SharedBytes& bytes)
{
    CComPtr<IContentBuffer> buffer;
    // A stream that takes a buffer is handed the shared bytes without a copy.
    if (SUCCEEDED(stream->QueryInterface(IID_IContentBuffer, reinterpret_cast<void**>(&buffer))) && buffer)
        return buffer->SetContentBuffer(bytes);
    LARGE_INTEGER start{};
    HRESULT hr = stream->Seek(start, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr))
        return hr;
    for (size_t done = 0; done < bytes->size();) {
        ULONG written = 0;
        // Save refuses content over 0xFFFFFFFF bytes before calling this, so the remaining count
        // fits in a ULONG.
        hr = stream->Write(bytes->data() + done, static_cast<ULONG>(bytes->size() - done), &written);
        // A successful write of zero bytes returns STG_E_WRITEFAULT; otherwise the loop would
        // never advance.
        if (FAILED(hr) || written == 0)
            return FAILED(hr) ? hr : STG_E_WRITEFAULT;
        done += written;
    }
    // SetSize cuts off any older, longer content: replacing 100 bytes with 60 would otherwise
    // leave 40 old bytes at the end.
    ULARGE_INTEGER size{};
    size.QuadPart = bytes->size();
    return stream->SetSize(size);
}

}  // namespace

HRESULT CCdoMessage::FinalConstruct()
{
    // Every other method dereferences m_document, and each part created later shares this same
    // document and lock.
    m_document = std::make_shared<SharedDocument>();
    return S_OK;
}

HRESULT CCdoMessage::Fail(HRESULT hr, const char* description)
{
    return Com::ReportError(hr, description, "CDO.Message", IID_IMessage);
}

HRESULT CCdoMessage::InterfaceSupportsErrorInfo(REFIID riid)
{
    // Only IMessage and IDataSource report error objects; other IIDs get S_FALSE.
    return riid == IID_IMessage || riid == IID_IDataSource ? S_OK : S_FALSE;
}

HRESULT CCdoMessage::ReturnPart(GMimeObject* object, IBodyPart** part)
{
    // A null object gives S_OK with *part set to null, so a missing body is not an error.
    if (!part)
        return E_POINTER;
    *part = nullptr;
    return object ? CCdoBodyPart::Create(m_document, object, part) : S_OK;
}

template <class Read>
HRESULT CCdoMessage::Get(BSTR* out, Read read)
{
    // The mutex is recursive, so a call made while this thread holds it may take it again.
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    return ReturnString(read(m_document->document), out);
}

template <class Write>
HRESULT CCdoMessage::Put(Write write)
{
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    write(m_document->document);
    return S_OK;
}

HRESULT CCdoMessage::get_Subject(BSTR* subject)
{
    return Get(subject, [](MimeDocument& document) { return document.GetSubject(); });
}

HRESULT CCdoMessage::put_Subject(BSTR subject)
{
    // View reads the BSTR where it lies during the call; a null BSTR puts an empty value.
    return Put([&](MimeDocument& document) { document.SetSubject(View(subject)); });
}

HRESULT CCdoMessage::get_From(BSTR* from)
{
    return Get(from, [](MimeDocument& document) { return document.GetAddressField("From"); });
}

HRESULT CCdoMessage::put_From(BSTR from)
{
    return Put([&](MimeDocument& document) { document.SetAddressField("From", View(from)); });
}

HRESULT CCdoMessage::get_To(BSTR* to)
{
    return Get(to, [](MimeDocument& document) { return document.GetAddressField("To"); });
}

HRESULT CCdoMessage::put_To(BSTR to)
{
    return Put([&](MimeDocument& document) { document.SetAddressField("To", View(to)); });
}

HRESULT CCdoMessage::get_TextBody(BSTR* text)
{
    return Get(text, [](MimeDocument& document) { return document.GetTextBody(); });
}

HRESULT CCdoMessage::put_TextBody(BSTR text)
{
    return Put([&](MimeDocument& document) { document.SetTextBody(View(text)); });
}

HRESULT CCdoMessage::get_HTMLBody(BSTR* html)
{
    return Get(html, [](MimeDocument& document) { return document.GetHtmlBody(); });
}

HRESULT CCdoMessage::put_HTMLBody(BSTR html)
{
    return Put([&](MimeDocument& document) { document.SetHtmlBody(View(html)); });
}

HRESULT CCdoMessage::GetBody(bool html, std::u16string* text)
{
    if (!text)
        return E_POINTER;
    // Taken directly rather than through Get, because the result goes into a std::u16string, not a
    // BSTR.
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    *text = html ? m_document->document.GetHtmlBody() : m_document->document.GetTextBody();
    return S_OK;
}

HRESULT CCdoMessage::PutBody(bool html, std::u16string_view text)
{
    return Put([&](MimeDocument& document) {
        if (html)
            document.SetHtmlBody(text);
        else
            document.SetTextBody(text);
    });
}

HRESULT CCdoMessage::get_BodyPart(IBodyPart** part)
{
    if (!part)
        return E_POINTER;
    // Passing no object asks for the part that stands for the whole message.
    return CCdoBodyPart::Create(m_document, nullptr, part);
}

HRESULT CCdoMessage::get_TextBodyPart(IBodyPart** part)
{
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    return ReturnPart(m_document->document.TextBodyPart(), part);
}

HRESULT CCdoMessage::get_HTMLBodyPart(IBodyPart** part)
{
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    return ReturnPart(m_document->document.HtmlBodyPart(), part);
}

HRESULT CCdoMessage::get_Attachments(IBodyParts** attachments)
{
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    return CCdoBodyParts::Create(m_document, m_document->document.Attachments(), attachments);
}

HRESULT CCdoMessage::get_DataSource(IDataSource** dataSource)
{
    if (!dataSource)
        return E_POINTER;
    *dataSource = static_cast<IDataSource*>(this);
    (*dataSource)->AddRef();
    return S_OK;
}

HRESULT CCdoMessage::get_Configuration(IConfiguration** configuration)
{
    if (!configuration)
        return E_POINTER;
    *configuration = nullptr;
    // The object lock makes the lazy creation happen once, even when two threads ask at the same
    // time.
    ObjectLock lock(this);
    if (!m_configuration) {
        const HRESULT hr = CCdoConfiguration::CreateInstance(&m_configuration);
        if (FAILED(hr))
            return hr;
    }
    return m_configuration.CopyTo(configuration);
}

HRESULT CCdoMessage::putref_Configuration(IConfiguration* configuration)
{
    ObjectLock lock(this);
    // A null configuration is accepted, and the next get_Configuration then creates a new default
    // one.
    m_configuration = configuration;
    return S_OK;
}

HRESULT CCdoMessage::AddRelatedBodyPart(BSTR url, BSTR reference, LONG referenceType, BSTR, BSTR, IBodyPart** part)
{
    if (!part)
        return E_POINTER;
    *part = nullptr;
    // The file is read before the document lock is taken, so the read does not hold up other users
    // of the document.
    const std::u16string path = FilePath(url);
    std::string content;
    if (!ReadWholeFile(path, content))
        return Fail(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ("Cannot read the file '" + Ansi(path) + "'.").c_str());
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    // Any referenceType other than cdoRefTypeId makes the reference a content location: both 1 and
    // 7 give ContentLocation.
    GMimeObject* object = m_document->document.AddRelatedPart(
        content, MediaTypeOfFile(Platform::Utf16ToUtf8(path)), Platform::Utf16ToUtf8(View(reference)),
        referenceType == cdoRefTypeId ? RelatedReference::ContentId : RelatedReference::ContentLocation);
    // A null result here is reported as the message having no HTML body.
    if (!object)
        return Fail(E_UNEXPECTED, "The message has no HTML body to relate a part to.");
    return ReturnPart(object, part);
}

HRESULT CCdoMessage::AddAttachment(BSTR url, BSTR, BSTR, IBodyPart** part)
{
    // Unlike AddRelatedBodyPart, the out pointer is optional here; with none given, success
    // returns S_OK.
    if (part)
        *part = nullptr;
    const std::u16string path = FilePath(url);
    std::string content;
    if (!ReadWholeFile(path, content))
        return Fail(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), ("Cannot read the file '" + Ansi(path) + "'.").c_str());
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    GMimeObject* object = m_document->document.AddAttachment(
        content, MediaTypeOfFile(Platform::Utf16ToUtf8(path)), Platform::Utf16ToUtf8(FileNameOf(path)));
    return part ? ReturnPart(object, part) : S_OK;
}

HRESULT CCdoMessage::Send()
{
    CComPtr<IConfiguration> configuration;
    // Going through get_Configuration creates a default configuration when none was set; that one
    // yields an empty sendusing and an empty pickup folder.
    HRESULT hr = get_Configuration(&configuration);
    if (FAILED(hr))
        return hr;
    const std::u16string sendUsing = ConfigurationText(configuration, cdoSendUsingMethod);
    // An empty sendusing counts as pickup. Only the exact text "1" is accepted, so "2" or " 1"
    // returns E_NOTIMPL.
    if (!sendUsing.empty() && sendUsing != u"1")
        return Fail(E_NOTIMPL, "Only sending through the pickup folder (sendusing 1) is supported.");
    const std::string folder = Ansi(ConfigurationText(configuration, cdoSMTPServerPickupDirectory));
    if (folder.empty())
        return Fail(E_FAIL, "The pickup folder is not configured.");

    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    Platform::PickupEnvelope envelope;
    // An envelope from an opened pickup file replaces the sender and recipients taken from the
    // headers.
    if (m_envelope) {
        envelope = *m_envelope;
    } else {
        envelope.sender = m_document->document.GetSenderAddress();
        envelope.recipients = m_document->document.GetRecipientAddresses();
    }
    if (envelope.recipients.empty())
        return Fail(E_FAIL, "The message has no recipients.");
    // Blind copies reach their recipients through the envelope; the header
    // that names them is not delivered to anyone.
    SharedBytes content;
    std::string why;
    // The checked serialization runs first, so a message whose changes cannot be written is
    // refused before any Bcc work or file write.
    if (!m_document->document.SerializeChecked(content, &why))
        return RefuseChanges(why);
    // The Bcc headers are removed from a separate document loaded from the serialized bytes. The
    // message itself keeps its Bcc header and its saved state.
    if (m_document->document.GetHeader(nullptr, "Bcc")) {
        MimeDocument copy;
        copy.Load(content);
        while (copy.GetHeader(nullptr, "Bcc"))  // every one of them
            copy.SetHeader(nullptr, "Bcc", u"");
        if (!copy.SerializeChecked(content, &why))
            return RefuseChanges(why);
    }
    // Nonzero Win32 errors become HRESULTs with the folder named in the description.
    const DWORD error = Platform::WritePickupFile(folder, envelope, *content);
    if (error != ERROR_SUCCESS)
        return Fail(
            HRESULT_FROM_WIN32(error), ("Cannot write the message into the pickup folder '" + folder + "'.").c_str());
    return S_OK;
}

HRESULT CCdoMessage::OpenObject(IUnknown* source, BSTR interfaceName)
{
    if (!source)
        return Fail(E_INVALIDARG, "No source to open the message from.");
    const std::u16string_view name = View(interfaceName);
    // The interface name is compared without regard to case: "istream" is accepted as well.
    if (Platform::CompareNoCase<char16_t>(name, u"IStream") != 0 &&
        Platform::CompareNoCase<char16_t>(name, u"_Stream") != 0)
        return Fail(E_INVALIDARG, "The message opens only on a stream (\"IStream\" or \"_Stream\").");
    CComPtr<IStream> stream;
    // The QueryInterface result is not checked; the null test below covers a failure.
    source->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream));
    if (!stream)
        return Fail(E_NOINTERFACE, "The source is not a stream.");

    SharedBytes bytes;
    const HRESULT read = ReadWhole(stream, bytes);
    if (FAILED(read))
        return Fail(read, "Cannot read the message from the stream.");
    // A pickup file loaded through an ADO stream keeps its envelope for Send.
    std::optional<Platform::PickupEnvelope> envelope;
    // Only "_Stream" looks for an envelope. The same bytes opened as "IStream" load whole,
    // envelope lines included.
    if (Platform::CompareNoCase<char16_t>(name, u"_Stream") == 0) {
        Platform::PickupEnvelope parsed;
        std::string message;
        // When the bytes do not parse as a pickup file, they load as the message and the envelope
        // stays empty, so Send uses the headers.
        if (Platform::ParsePickupFile(*bytes, parsed, message)) {
            envelope = std::move(parsed);
            bytes = std::make_shared<const std::string>(std::move(message));
        }
    }
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    m_document->document.Load(std::move(bytes));
    // Assigning every time clears an envelope left by an earlier open.
    m_envelope = std::move(envelope);
    {
        // Every method here takes the object lock either alone or inside the document lock, never
        // the other way round, so the two locks cannot wait on each other.
        ObjectLock lock(this);
        m_boundStream = stream;
    }
    // Too large to read: the caller learns why, and the message stays as it came.
    const std::string& notRead = m_document->document.NotRead();
    // The stream stays bound and the document stays loaded even when this reports an error.
    return notRead.empty() ? S_OK : RefuseChanges(notRead);
}

HRESULT CCdoMessage::Save()
{
    CComPtr<IStream> stream;
    {
        // The pointer is copied under the object lock, and that lock is released before the
        // document lock is taken.
        ObjectLock lock(this);
        stream = m_boundStream;
    }
    if (!stream)
        return Fail(E_UNEXPECTED, "The message is not bound to a stream.");
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    SharedBytes bytes;
    std::string why;
    if (!m_document->document.SerializeChecked(bytes, &why))
        return RefuseChanges(why);
    // Content over 0xFFFFFFFF bytes is refused before the stream is touched, so the stream keeps
    // what it held.
    if (bytes->size() > 0xFFFFFFFFull)
        return Fail(STG_E_MEDIUMFULL, "The message is too large for the stream.");

    HRESULT hr = WriteWhole(stream, bytes);
    // Commit runs only after the whole content and the new size are written.
    if (SUCCEEDED(hr))
        hr = stream->Commit(STGC_DEFAULT);
    if (FAILED(hr))
        return Fail(hr, "Cannot write the message into the stream.");
    // The document is marked saved only once both the write and the commit succeed.
    m_document->document.MarkSaved(std::move(bytes));
    return S_OK;
}

HRESULT CCdoMessage::get_IsDirty(VARIANT_BOOL* dirty)
{
    if (!dirty)
        return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_document->lock);
    *dirty = m_document->document.IsChanged() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

}  // namespace Cdo
