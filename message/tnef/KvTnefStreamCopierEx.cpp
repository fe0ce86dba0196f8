#include "message/tnef/KvTnefStreamCopierEx.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "message/CodePageConversion.h"
#include "message/CMessageAccessorTnef.h"
#include "message/tnef/KvTnefAttribDate.h"
#include "message/tnef/KvTnefAttribMapiProps.h"
#include "message/tnef/KvTnefAttribString.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/OleDate.h"
#include "message/tnef/PlainTextHtml.h"
#include "message/tnef/RtfCompressor.h"
#include "message/tnef/TnefAttribAttachRenderData.h"
#include "message/tnef/TnefAttributes.h"
#include "message/tnef/TnefBytes.h"
#include "platform/win32/Clock.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"

namespace {

constexpr char kEmptyHtml[] = "<html><body></body></html>";

// The text up to its first zero byte; the text itself, not a copy, when it
// holds none.
const CStringA& UpToFirstZero(const CStringA& text, CStringA& cut)
{
    const size_t length = strnlen(text.GetString(), static_cast<size_t>(text.GetLength()));
    if (length == static_cast<size_t>(text.GetLength()))
        return text;
    cut = text.Left(static_cast<int>(length));
    return cut;
}

CRefCountPtr<KvTnefRawData> ToRawData(const KvMemoryBuffer& buffer)
{
    return new KvTnefRawData(buffer.GetData(), buffer.GetSize());
}

CRefCountPtr<CMapiPropertyValue> Property(DWORD tag, CRefCountPtr<CMapiPropertyContent> content)
{
    return new CMapiPropertyValue(CMapiPropertyTag(tag), std::move(content));
}

bool HasType(const CRefCountPtr<CMapiPropertyValue>& property, WORD type)
{
    return property && property->GetContent()->GetType() == type;
}

// PR_BODY's bytes up to its first zero character, where the list holds
// them; `unicode` tells whether they are UTF-16LE. Empty when there is none.
std::string_view PlainTextOf(const KvTnefAttribMapiProps& properties, bool& unicode)
{
    const CRefCountPtr<CMapiPropertyValue> body = properties.Find(PR_BODY);
    unicode = HasType(body, PT_UNICODE);
    if (!unicode && !HasType(body, PT_STRING8))
        return {};
    const CRefCountPtr<KvTnefRawData> bytes = body->GetContent()->GetBytes();
    if (!bytes)
        return {};
    const std::string_view text(reinterpret_cast<const char*>(bytes->GetData()), bytes->GetSize());
    if (!unicode)
        return text.substr(0, strnlen(text.data(), text.size()));
    size_t units = 0;
    while (2 * units + 1 < text.size() && (text[2 * units] || text[2 * units + 1]))
        ++units;
    return text.substr(0, 2 * units);
}

// The empty document in the code page of the accessor's HTML bytes.
CStringA EmptyHtml(UINT codePage)
{
    const std::string_view empty(kEmptyHtml);
    if (codePage != kCodePageUtf16)
        return CStringA(empty);
    std::string bytes;
    for (char c : empty)
        bytes += {c, '\0'};
    return CStringA(std::move(bytes));
}

// PR_INTERNET_CPID names the code page of the HTML body.
void SetInternetCodePage(KvTnefAttribMapiProps& properties, UINT codePage)
{
    const CRefCountPtr<CMapiPropertyValue> existing = properties.Find(PR_INTERNET_CPID);
    if (HasType(existing, PT_LONG))
        existing->GetContent()->SetLong(static_cast<LONG>(codePage));
    else
        properties.Add(Property(PROP_TAG(PT_LONG, PR_INTERNET_CPID), new CMapiPropertyContent(static_cast<LONG>(codePage))));
}

// The whole file; empty when it cannot be read (or would not fit a record).
CRefCountPtr<KvTnefRawData> ReadPicture(const CStringW& path)
{
    std::ifstream file(Platform::ToOsPath(path.view()), std::ios::binary);
    std::string bytes;
    if (file)
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file && !file.eof())
        bytes.clear();
    if (bytes.size() >= 0xFFFFFFFFull)
        bytes.clear();
    return new KvTnefRawData(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()));
}

// Now, in local time, as an OLE automation date.
double LocalOleDateNow()
{
    SYSTEMTIME now{};
    GetLocalTime(&now);
    double date = 0;
    OleDate::FromSystemTime(now, date);
    return date;
}

// The extension of a file name: the text after its last dot, unless a
// folder separator follows that dot.
CStringW ExtensionOf(const CStringW& name)
{
    const int dot = name.ReverseFind(u'.');
    const int separator = std::max(name.ReverseFind(u'\\'), name.ReverseFind(u'/'));
    return dot < 0 || dot < separator ? CStringW() : name.Mid(dot + 1);
}

} // namespace

KvTnefStreamCopierEx::KvTnefStreamCopierEx(CRefCountPtr<KvMemoryBuffer> input, IRtfCompressorContext& context,
                                           FooterInserter insertFooter)
    : KvTnefStreamCopier(std::move(input)), m_context(context), m_insertFooter(std::move(insertFooter))
{
}

KvTnefStreamCopierEx::~KvTnefStreamCopierEx() = default;

void KvTnefStreamCopierEx::Proceed()
{
    m_highestAttachmentNumber = -1;
    m_aborted = false;
    m_pictures.clear();
    KvTnefStreamCopier::Proceed();
}

void KvTnefStreamCopierEx::LogInfo(const CStringA& text)
{
    if (const CComPtr<ILogFile> logger = m_context.GetLogger())
        logger->WriteInfo(text, 1);
}

void KvTnefStreamCopierEx::ProcessAttribute(KvTnefAttribEnvelope& envelope)
{
    switch (envelope.GetId()) {
    case attMAPIProps:
        ProcessMapiProps(envelope);
        break;
    case attAttachment:
        ProcessAttachment(envelope);
        break;
    default:
        KvTnefStreamCopier::ProcessAttribute(envelope);
        break;
    }
}

void KvTnefStreamCopierEx::ProcessAttachment(KvTnefAttribEnvelope& envelope)
{
    envelope.Write(m_output);
    const KvTnefAttribMapiProps properties(envelope.GetRawData());
    DWORD number = 0;
    if (properties.GetLongProperty(PR_ATTACH_NUM, number) && static_cast<int32_t>(number) > m_highestAttachmentNumber)
        m_highestAttachmentNumber = static_cast<int32_t>(number);
}

bool KvTnefStreamCopierEx::IsSystemMessage(const KvTnefAttribMapiProps& properties)
{
    CStringW messageClass;
    CStringW contentId;
    properties.GetStringProperty(PR_MESSAGE_CLASS, messageClass);
    properties.GetStringProperty(PR_CONTENT_IDENTIFIER, contentId);
    if (messageClass.CompareNoCase(u"ipm.replication") == 0) {
        LogInfo(StrFormat("TNEF processing aborted because it is system message (%S)", messageClass));
        return true;
    }
    if (contentId.CompareNoCase(u"ExSysMessage") == 0) {
        LogInfo(StrFormat("TNEF processing aborted because it is system message: (%S)", contentId));
        return true;
    }
    return false;
}

PlainTextHtml KvTnefStreamCopierEx::MakeHtmlBody(const KvTnefAttribMapiProps& properties, UINT codePage)
{
    // Readers show an HTML body before the plain text, so the text goes
    // into it: a body holding only the footer would hide the message.
    bool unicode = false;
    const std::string_view text = PlainTextOf(properties, unicode);
    if (text.empty()) {
        LogInfo("No body found. Creating empty HTML body for this email.");
        return {EmptyHtml(codePage), codePage};
    }
    LogInfo("Only a plain-text body found. Creating HTML body from it for this email.");
    return MakePlainTextHtml(text, unicode, codePage, m_context.GetMaxBodyTextSize());
}

void KvTnefStreamCopierEx::ProcessMapiProps(KvTnefAttribEnvelope& envelope)
{
    KvTnefAttribMapiProps properties(envelope.GetRawData());
    // The list holds the attribute's bytes now; the record's copy can go.
    envelope.SetRawData(nullptr);
    LogInfo("Reading TNEF MAPI properties.");
    if (IsSystemMessage(properties)) {
        // The attribute is left out; the caller drops the whole output.
        m_aborted = true;
        return;
    }

    const CRefCountPtr<CMapiPropertyValue> subjectProperty = properties.Find(PR_SUBJECT);
    const CStringW subject =
        HasType(subjectProperty, PT_UNICODE) ? subjectProperty->GetContent()->GetUnicode() : CStringW();
    DWORD codePage = 0;
    properties.GetLongProperty(PR_INTERNET_CPID, codePage);
    const CRefCountPtr<CMapiPropertyValue> html = properties.Find(PR_HTML);
    const CRefCountPtr<CMapiPropertyValue> rtf = properties.Find(PR_RTF_COMPRESSED);
    std::optional<PlainTextHtml> madeHtml;
    if (!html && !rtf)
        madeHtml = MakeHtmlBody(properties, codePage);
    CRefCountPtr<CMessageAccessorTnef> accessor(
        new CMessageAccessorTnef(subject, madeHtml ? madeHtml->codePage : codePage));

    // Both bodies are held and footed together: they share what the message
    // may hold.
    size_t heldText = 0;
    if (HasType(html, PT_BINARY)) {
        const CRefCountPtr<CMapiPropertyContent> content = html->GetContent();
        LogInfo(StrFormat("TNEF html body found. Size: %d", content->GetByteCount()));
        // Footing widens the body to UTF-16 and writes it back: a body past
        // what the message may hold is left as it is, with the reason.
        const size_t limit = m_context.GetMaxBodyTextSize();
        if (content->GetByteCount() > limit)
            throw Error::KvExceptionText(StrFormat(
                "The HTML body is larger than %llu bytes, the most this message may hold.",
                static_cast<unsigned long long>(limit)));
        heldText = content->GetByteCount();
        const CRefCountPtr<KvTnefRawData> bytes = content->GetBytes();
        accessor->LoadHtmlBody(
            bytes ? CStringA(reinterpret_cast<const char*>(bytes->GetData()), static_cast<int>(bytes->GetSize()))
                  : CStringA());
    }
    if (HasType(rtf, PT_BINARY)) {
        const CRefCountPtr<CMapiPropertyContent> content = rtf->GetContent();
        LogInfo(StrFormat("TNEF rtf body found. Size: %d", content->GetByteCount()));
        CRefCountPtr<KvMemoryBuffer> compressed(new KvMemoryBuffer());
        if (const CRefCountPtr<KvTnefRawData> bytes = content->GetBytes(); bytes && bytes->GetSize())
            compressed->Write(bytes->GetData(), bytes->GetSize());
        compressed->Rewind();
        CRtfCompressor decompressor(m_context);
        accessor->LoadRtfBody(decompressor.Decompress(std::move(compressed), heldText));
    }
    CRefCountPtr<CMapiPropertyValue> newHtml;
    if (madeHtml) {
        // Its bytes are the accessor's until written back.
        newHtml = Property(PROP_TAG(PT_BINARY, PR_HTML), new CMapiPropertyContent());
        accessor->LoadHtmlBody(std::move(madeHtml->bytes));
    }

    m_insertFooter(accessor);

    if (accessor->IsSubjectChanged() && HasType(subjectProperty, PT_UNICODE)) {
        const CStringW newSubject = accessor->GetSubject();
        LogInfo(StrFormat("TNEF Subject modified to '%S'", newSubject));
        subjectProperty->GetContent()->SetUnicode(newSubject);
        const CRefCountPtr<CMapiPropertyValue> normalized = properties.Find(PR_NORMALIZED_SUBJECT);
        if (HasType(normalized, PT_UNICODE))
            normalized->GetContent()->SetUnicode(newSubject);
    }
    if (accessor->IsHtmlChanged()) {
        CRefCountPtr<CMapiPropertyValue> target = HasType(html, PT_BINARY) ? html : nullptr;
        if (!target && newHtml) {
            target = newHtml;
            properties.Add(newHtml);
            if (accessor->GetCodePage() != codePage)
                SetInternetCodePage(properties, accessor->GetCodePage());
        }
        if (target) {
            // A UTF-16 body holds zero bytes of its own; other bodies end at
            // their first zero.
            const CStringA& bytes = accessor->GetHtmlBytes();
            size_t size = static_cast<size_t>(bytes.GetLength());
            if (accessor->GetCodePage() != kCodePageUtf16)
                size = strnlen(bytes.GetString(), size);
            LogInfo(StrFormat("TNEF inserting new HTML body. Size: %d", static_cast<int>(size)));
            target->GetContent()->SetBinary(
                new KvTnefRawData(reinterpret_cast<const BYTE*>(bytes.GetString()), static_cast<DWORD>(size)));
        }
    }
    if (rtf && accessor->IsRtfChanged()) {
        CRtfCompressor compressor(m_context);
        CStringA cut;
        const CRefCountPtr<KvMemoryBuffer> compressed = compressor.Compress(UpToFirstZero(accessor->GetRtfBytes(), cut));
        LogInfo(StrFormat("TNEF inserting new RTF compressed body. Size: %d", compressed->GetSize()));
        rtf->GetContent()->SetBinary(ToRawData(*compressed));
    }

    accessor->AppendInlineAttachments(m_pictures);
    // The bodies it holds are in the list now.
    accessor = nullptr;

    // Straight into the output: a list as large as the message is not
    // encoded into a copy of its own first.
    envelope.WriteWithData(m_output, [&properties](const CRefCountPtr<KvMemoryBuffer>& out) { properties.Write(out); });
}

void KvTnefStreamCopierEx::Finish()
{
    for (const auto& [path, contentId] : m_pictures) {
        LogInfo(StrFormat("TNEF adding attachment '%S'", path));
        AddAttachment(contentId, path);
    }
}

void KvTnefStreamCopierEx::AppendAttribute(DWORD id, CRefCountPtr<KvTnefRawData> data)
{
    KvTnefAttribEnvelope envelope(TnefLevelAttachment, id);
    envelope.SetRawData(std::move(data));
    envelope.Write(m_output);
}

void KvTnefStreamCopierEx::AddAttachment(const CStringW& contentId, const CStringW& path)
{
    AppendAttribute(attAttachRenddata, CTnefAttribAttachRenderData(1, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 0).ToRawData());
    AppendAttribute(attAttachTitle,
                    KvTnefAttribString(CStringA(Platform::ToNarrow(contentId.view(), CP_ACP))).ToRawData());
    // TNEF dates are the writer's local time; MAPI times are UTC.
    const double created = LocalOleDateNow();
    AppendAttribute(attAttachCreateDate, KvTnefAttribDate(created, 0).ToRawData());
    const double modified = LocalOleDateNow();
    AppendAttribute(attAttachModifyDate, KvTnefAttribDate(modified, 0).ToRawData());
    const CRefCountPtr<KvTnefRawData> data = ReadPicture(path);
    AppendAttribute(attAttachData, data);

    // The highest number comes from the stream: past INT_MAX it wraps as
    // the 32-bit field does instead of overflowing.
    m_highestAttachmentNumber = static_cast<int>(static_cast<uint32_t>(m_highestAttachmentNumber) + 1u);
    KvTnefAttribMapiProps properties;
    const auto add = [&properties](DWORD tag, CMapiPropertyContent* content) {
        properties.Add(Property(tag, CRefCountPtr<CMapiPropertyContent>(content)));
    };
    add(0x0E200003, new CMapiPropertyContent(static_cast<DWORD>(data->GetSize()))); // PR_ATTACH_SIZE
    add(0x0E210003, new CMapiPropertyContent(static_cast<LONG>(m_highestAttachmentNumber))); // PR_ATTACH_NUM
    add(0x0FF70003, new CMapiPropertyContent(static_cast<LONG>(0))); // PR_ACCESS_LEVEL
    add(0x3001001F, new CMapiPropertyContent(contentId)); // PR_DISPLAY_NAME_W
    add(0x30070040, new CMapiPropertyContent(created, 0)); // PR_CREATION_TIME
    add(0x30080040, new CMapiPropertyContent(modified, 0)); // PR_LAST_MODIFICATION_TIME
    add(0x3703001F, new CMapiPropertyContent(ExtensionOf(contentId))); // PR_ATTACH_EXTENSION_W
    add(0x3704001F, new CMapiPropertyContent(contentId)); // PR_ATTACH_FILENAME_W
    add(0x37050003, new CMapiPropertyContent(static_cast<LONG>(1))); // PR_ATTACH_METHOD
    add(0x3707001F, new CMapiPropertyContent(contentId)); // PR_ATTACH_LONG_FILENAME_W
    add(0x370B0003, new CMapiPropertyContent(static_cast<DWORD>(0xFFFFFFFF))); // PR_RENDERING_POSITION
    add(0x37140003, new CMapiPropertyContent(static_cast<LONG>(4))); // PR_ATTACH_FLAGS
    add(0x7FFD0003, new CMapiPropertyContent(static_cast<LONG>(4))); // PR_ATTACHMENT_FLAGS
    add(0x7FFE000B, new CMapiPropertyContent(true)); // PR_ATTACHMENT_HIDDEN
    add(0x3712001F, new CMapiPropertyContent(contentId)); // PR_ATTACH_CONTENT_ID_W
    AppendAttribute(attAttachment, properties.ToRawData());
}
