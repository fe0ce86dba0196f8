/*
 * Builds and hands on a resubmitted message. The constructor normalises the envelope; Send checks
 * every address, takes the header from BuildHeader and writes envelope, header and body as one
 * pickup file into the private Temp folder, which a CFileDeleteScope removes on every exit. It
 * then loads that file into a CDO message and sends it; only a _com_error from that sending leads
 * to CopyToPickupFolder, which links a whole copy into the configuration's pickup folder. The file
 * helpers report failure through the last error, which the callers turn into exception codes.
 */
#include "message/CMailSenderEx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/KvException.h"
#include "base/KvFolders.h"
#include "base/StrFormat.h"
#include "message/CFileDeleteScope.h"
#include "message/CResubmissionToken.h"
#include "message/TnefTransferEncoding.h"
#include "platform/cdo/PickupFile.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Module.h"

namespace {

constexpr const char* kSource = "MailSenderEx";
// In-process server and handler, local and remote server.
constexpr DWORD kCreateContext = 23;

// Creates the folder for the owner only; an existing one must be a folder
// of this user and is made private. The last error tells why not.
bool MakePrivateFolder(const CStringA& folder)
{
    const std::string path = Platform::ToOsPath(folder.view());
    // 0700 makes the folder the owner's alone from the start; the process umask can only narrow
    // it.
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST) {
        Platform::SetLastErrorFromErrno();
        return false;
    }
    struct stat st { };
    // lstat judges a link at the path as the link itself, so a link to a folder fails the S_ISDIR
    // test.
    if (::lstat(path.c_str(), &st) != 0) {
        Platform::SetLastErrorFromErrno();
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Group and other bits are cleared only when some are set; mode 0755 becomes 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
        Platform::SetLastErrorFromErrno();
        return false;
    }
    return true;
}

// Writes a new file (never one that is there already, nor through a link);
// a file left half written is removed. The last error tells why it failed.
bool WriteNewFile(const std::string& osPath, std::string_view bytes, mode_t mode)
{
    // O_EXCL with O_CREAT fails when anything is at the path, and O_NOFOLLOW refuses a final link,
    // so an existing file is never written through.
    const int fd = ::open(osPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        Platform::SetLastErrorFromErrno();
        return false;
    }
    bool written = true;
    while (written && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A short write keeps the rest for the next round; a write of zero bytes ends the loop as
        // a failure.
        written = n > 0;
        if (written)
            bytes.remove_prefix(static_cast<size_t>(n));
        else
            Platform::SetLastErrorFromErrno();
    }
    // The bytes reach the disk before the file is handed on; a failure here counts like a failed
    // write.
    if (written && ::fsync(fd) != 0) {
        Platform::SetLastErrorFromErrno();
        written = false;
    }
    // A close error is recorded only when nothing failed before, so the first cause is the one
    // reported.
    if (::close(fd) != 0 && written) {
        Platform::SetLastErrorFromErrno();
        written = false;
    }
    if (!written) {
        // Saved and restored around the unlink, so the caller still sees the cause.
        const DWORD error = GetLastError();
        ::unlink(osPath.c_str());
        SetLastError(error);
    }
    return written;
}

bool ReadWholeFile(const std::string& osPath, std::string& bytes)
{
    const int fd = ::open(osPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Platform::SetLastErrorFromErrno();
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero marks the end of the file and returns true; a negative result returns false with
        // the error set. The descriptor is closed in both cases.
        if (n <= 0) {
            if (n < 0)
                Platform::SetLastErrorFromErrno();
            ::close(fd);
            return n == 0;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

// A value of a configuration field; empty when it cannot be read.
CComVariant ConfigurationField(const CComPtr<IConfiguration>& configuration, const char16_t* name)
{
    CComVariant value;
    CComPtr<Fields> fields;
    CComPtr<Field> field;
    // Each step must succeed to reach get_Value; a failure before it leaves the variant empty as
    // built, and a failed get_Value clears whatever it may have written.
    if (configuration && SUCCEEDED(configuration->get_Fields(&fields)) && fields &&
        SUCCEEDED(fields->get_Item(CComVariant(name), &field)) && field && FAILED(field->get_Value(&value)))
        value.Clear();
    return value;
}

CStringA ConfigurationText(const CComPtr<IConfiguration>& configuration, const char16_t* name)
{
    const CComVariant value = ConfigurationField(configuration, name);
    if (value.vt != VT_BSTR || !value.bstrVal)
        return CStringA();
    // The BSTR's own length is used rather than a terminator, and the text goes to the ANSI code
    // page.
    return CStringA(Platform::ToNarrow(std::u16string_view(value.bstrVal, SysStringLen(value.bstrVal)), CP_ACP));
}

// An address that would break the envelope line it goes on.
bool IsUnsafeForEnvelope(const CStringA& address)
{
    // CR or LF would start a new envelope line, and a NUL the string holds would cut it short.
    return address.FindOneOf("\r\n") >= 0 || address.str().find('\0') != std::string::npos;
}

} // namespace

CMailSenderEx::CMailSenderEx(const CRefCountPtr<CInetMailHeader>& header, CRefCountPtr<KvMemoryBuffer> tnefData,
                             const CComPtr<ILogFile>& logger, const CComPtr<IServicesContainer>& services,
                             const CStringA& sender, CStrVector recipients)
    : m_header(header),
      m_data(std::move(tnefData)),
      m_temporaryFolder(GetTemporaryFolder()),
      m_logger(logger),
      m_services(services),
      m_sender(sender)
{
    // Only trimmed: the sender keeps its case, unlike the recipients.
    m_sender.Trim();
    for (CStringA recipient : recipients) {
        recipient.Trim();
        recipient.MakeLower();
        if (!recipient.IsEmpty())
            m_recipients.push_back(recipient);
    }
}

CMailSenderEx::~CMailSenderEx() = default;

KvFsPathA CMailSenderEx::GetTemporaryFolder()
{
    return GetModulePath(KV_THIS_MODULE).GetFolder().Combine("Temp");
}

CStringA CMailSenderEx::NewMessageId() const
{
    CStringA guid = NewGuidString();
    guid.Remove('{');
    guid.Remove('}');
    // The sender's domain, never this machine's name, which is nobody's business.
    const int at = m_sender.ReverseFind('@');
    CStringA domain = at >= 0 ? m_sender.Mid(at + 1) : CStringA();
    domain.MakeLower();
    // SpanIncluding returns the leading run of allowed characters, so it equals the domain only
    // when every character is allowed: "mail.example.org" is used, while "ex_ample.org" spans only
    // "ex" and gives "localhost".
    const CStringA hostCharacters = domain.SpanIncluding("abcdefghijklmnopqrstuvwxyz0123456789-.");
    const bool usable = !domain.IsEmpty() && domain.GetLength() <= 253 && hostCharacters == domain;
    return StrFormat("<%s@%s>", guid, usable ? domain : CStringA("localhost"));
}

CStringA CMailSenderEx::BuildHeader()
{
    // The copy keeps the sender's Message-ID (replies thread with it); one
    // is made only for a message that has none.
    CStringA messageId;
    // Only the first Message-ID counts; its lines are joined and trimmed, so one holding only
    // blanks counts as missing.
    if (const CRefCountPtr<CInetMailHeaderValue> field = m_header->FindField("Message-ID")) {
        messageId = field->GetValue();
        messageId.Trim();
    }
    const bool madeMessageId = messageId.IsEmpty();
    if (madeMessageId)
        messageId = NewMessageId();
    if (m_logger)
        m_logger->WriteInfo(StrFormat("TNEF Header Message-ID: '%s'", messageId), 1);

    // The token is made for this exact Message-ID, so it must follow the choice above.
    const CStringA token = CResubmissionToken().Make(messageId);
    if (token.IsEmpty())
        throw Error::KvExceptionText("Cannot make the value of the header 'X-Kv-Internal': the installation's "
                                     "secret can neither be read nor created in the registry.",
                                     kSource, __LINE__);

    // The copy must carry one Message-ID (its marker is made for it) and no
    // marker but its own, so that it is recognised when it comes back.
    CStringA text;
    bool messageIdWritten = false;
    for (const CRefCountPtr<CInetMailHeaderValue>& field : m_header->GetFields()) {
        // Envelope fields of the sender's making would read as the copy's
        // envelope in the pickup file.
        if (field->HasName(CResubmissionToken::kHeaderName) || field->HasName("x-receiver") ||
            field->HasName("x-sender"))
            continue;
        // Later Message-ID fields are dropped, so the copy carries only the one the token was made
        // for.
        if (field->HasName("Message-ID")) {
            if (messageIdWritten)
                continue;
            // Reached only when the first Message-ID was blank; it receives the made one. The edit
            // changes the field object m_header shares, so the received header shows it too.
            if (madeMessageId) {  // an empty one
                field->RemoveLines();
                field->AddLine(messageId.view());
            }
            messageIdWritten = true;
        }
        text += field->GetText();
    }
    // With no Message-ID field at all, the made one is appended.
    if (!messageIdWritten)
        text += "Message-ID: " + messageId + "\r\n";
    text += CStringA(CResubmissionToken::kHeaderName) + ": " + token + "\r\n";
    return text;
}

CComPtr<IConfiguration> CMailSenderEx::GetConfiguration()
{
    // Any exception from the services ends in null, and Send goes on without a configuration.
    try {
        if (!m_services)
            return nullptr;
        CComPtr<IConfiguration> configuration;
        // The HRESULT is not looked at; only whether a configuration came back decides.
        m_services->QueryService(IID_IConfiguration, IID_IConfiguration, reinterpret_cast<void**>(&configuration));
        if (configuration)
            return configuration;
        if (FAILED(CoCreateInstance(CLSID_Configuration, nullptr, kCreateContext, IID_IConfiguration,
                                    reinterpret_cast<void**>(&configuration))) ||
            !configuration)
            return nullptr;
        // Registered so that later messages of the process reuse the same object.
        m_services->AddService(IID_IConfiguration, configuration);
        return configuration;
    } catch (...) {
        return nullptr;
    }
}

void CMailSenderEx::Send()
{
    if (m_logger)
        m_logger->WriteInfo("Submitting message to server.", 1);
    // These checks come before anything is built or written, so a refused message leaves no file.
    if (m_recipients.empty())
        throw Error::KvExceptionText("The message has no recipients to be submitted to.", kSource, __LINE__);
    for (const CStringA& address : m_recipients)
        if (IsUnsafeForEnvelope(address))
            throw Error::KvExceptionText(StrFormat("The recipient address '%s' cannot be submitted.", address), kSource,
                                         __LINE__);
    if (IsUnsafeForEnvelope(m_sender))
        throw Error::KvExceptionText(StrFormat("The sender address '%s' cannot be submitted.", m_sender), kSource,
                                     __LINE__);

    const CStringA header = BuildHeader();
    Platform::PickupEnvelope envelope;
    envelope.sender = m_sender.str();
    for (const CStringA& recipient : m_recipients)
        envelope.recipients.push_back(recipient.str());
    // A fresh GUID name per message; should that name exist, WriteNewFile refuses it rather than
    // overwrite.
    const CStringA path = m_temporaryFolder.Combine(NewGuidString() + ".eml");
    {
        // The file is made in one buffer, and the stream let go once it is
        // written: the message is processed again from the file.
        std::string file = Platform::FormatPickupFile(envelope, header.str() + "\r\n");
        // The stream goes out byte for byte (the pickup file is no SMTP data
        // stream, so nothing in it is dot-stuffed), in the encoding the
        // received header names.
        const std::string_view stream = m_data ? std::string_view(reinterpret_cast<const char*>(m_data->GetData()),
                                                                  m_data->GetSize())
                                               : std::string_view();
        // Base64 lines when the received header calls for that encoding, else the stream bytes
        // unchanged; an absent buffer gives an empty body.
        if (Tnef::IsBase64Encoded(*m_header))
            Tnef::AppendBase64Lines(stream, file);
        else
            file.append(stream);
        // Let go before the disk write; if this held the last reference, the buffer is freed while
        // the file is written and sent.
        m_data = nullptr;
        // The folder is checked on every send, not only when made; the last error set by either
        // helper becomes the exception's code.
        if (!MakePrivateFolder(m_temporaryFolder) || !WriteNewFile(Platform::ToOsPath(path.view()), file, 0600))
            throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()),
                                           StrFormat("Failed to write to file '%s'", path), kSource, __LINE__);
    }
    // Declared only after a successful write (a failed WriteNewFile has removed its own file);
    // from here every return or throw removes the file.
    const CFileDeleteScope removeFile(path);

    CComPtr<IMessage> cdoMessage;
    // The result is not checked here; a null message raises E_POINTER once it is used.
    CoCreateInstance(CLSID_Message, nullptr, kCreateContext, IID_IMessage, reinterpret_cast<void**>(&cdoMessage));
    const CComPtr<IConfiguration> configuration = GetConfiguration();
    if (configuration) {
        if (!cdoMessage)
            Com::ThrowComError(E_POINTER);
        Com::ThrowIfFailed(cdoMessage->putref_Configuration(configuration), cdoMessage, IID_IMessage);
        // The settings are read only for logging, and only at level 1; a send method that is not
        // an integer logs as 0.
        if (m_logger && m_logger->GetLevel() == 1) {
            const CComVariant sendUsing = ConfigurationField(configuration, cdoSendUsingMethod);
            const LONG method = sendUsing.vt == VT_I4 ? sendUsing.lVal : 0;
            const CStringA folder = method == cdoSendUsingPickup
                                        ? ConfigurationText(configuration, cdoSMTPServerPickupDirectory)
                                        : CStringA();
            m_logger->WriteInfo(StrFormat("SMTP Server config: '%d' - '%s'", method, folder), 1);
        }
    }

    // Only a _com_error falls back to the pickup folder; any other exception leaves Send with the
    // file removed.
    try {
        SubmitThroughCdo(path, cdoMessage);
    } catch (const _com_error& e) {
        if (m_logger)
            m_logger->WriteError(
                StrFormat("Error submitting message: %s - %s", CStringA(e.Description()), e.ErrorMessage()), 0);
        // With no configuration the pickup folder reads empty, and CopyToPickupFolder throws.
        CopyToPickupFolder(path, configuration);
    }
}

void CMailSenderEx::SubmitThroughCdo(const CStringA& path, const CComPtr<IMessage>& message)
{
    if (!message)
        Com::ThrowComError(E_POINTER);
    CComPtr<IDataSource> dataSource;
    Com::ThrowIfFailed(message->get_DataSource(&dataSource), message, IID_IMessage);
    if (!dataSource)
        Com::ThrowComError(E_POINTER);
    CComPtr<_Stream> stream;
    Com::ThrowIfFailed(
        CoCreateInstance(CLSID_Stream, nullptr, kCreateContext, IID__Stream, reinterpret_cast<void**>(&stream)));
    if (!stream)
        Com::ThrowComError(E_POINTER);
    // Opened empty, filled from the file, then handed to the data source, which takes the message
    // from it.
    Com::ThrowIfFailed(stream->Open(CComVariant(), 0, -1, CComBSTR(u""), CComBSTR(u"")), stream, IID__Stream);
    Com::ThrowIfFailed(stream->LoadFromFile(CComBSTR(Platform::ToWide(path.view(), CP_ACP))), stream, IID__Stream);
    Com::ThrowIfFailed(dataSource->OpenObject(stream, CComBSTR(u"_Stream")), dataSource, IID_IDataSource);
    Com::ThrowIfFailed(message->Send(), message, IID_IMessage);
    if (m_logger)
        m_logger->WriteInfo("Message submitted.", 1);
}

void CMailSenderEx::CopyToPickupFolder(const CStringA& path, const CComPtr<IConfiguration>& configuration)
{
    // The configuration may be null; that, or a setting that is not a string, gives an empty
    // folder.
    const CStringA folder = ConfigurationText(configuration, cdoSMTPServerPickupDirectory);
    if (m_logger)
        m_logger->WriteInfo(StrFormat("Trying to submit message using pickup dir '%s'", folder), 0);
    if (folder.IsEmpty())
        throw Error::KvExceptionText("Empty pickup dir path.");
    const KvFsPathA target =
        KvFsPathA(folder).Combine(Platform::PickupPublishName(KvFsPathA(path).GetFileName().str()).c_str());
    if (m_logger)
        m_logger->WriteInfo(StrFormat("Copying file from '%s' to '%s'", path, target), 0);

    // Written whole under a hidden name, then linked in under its own name
    // (never over another file), so the reader never takes half a message.
    const std::string hidden =
        Platform::ToOsPath(KvFsPathA(folder).Combine("." + KvFsPathA(path).GetFileName() + ".tmp").view());
    std::string bytes;
    // The whole file is held in memory; mode 0640 lets the group read the copy.
    bool copied = ReadWholeFile(Platform::ToOsPath(path.view()), bytes) && WriteNewFile(hidden, bytes, 0640);
    if (copied) {
        // link fails when the target name exists, so another file is never replaced.
        copied = ::link(hidden.c_str(), Platform::ToOsPath(target.view()).c_str()) == 0;
        if (!copied)
            Platform::SetLastErrorFromErrno();
        // The hidden name is removed whether the link worked or not; after success the data stays
        // under the target name. The error survives the removal.
        const DWORD error = GetLastError();
        ::unlink(hidden.c_str());
        SetLastError(error);
    }
    if (!copied)
        throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()), "Failed to copy file.");
    // The SMTP service tells the copy from files other deliveries drop.
    Platform::NotePickupFileWritten(target.str());
    if (m_logger)
        m_logger->WriteInfo("Message submitted.", 0);
}
