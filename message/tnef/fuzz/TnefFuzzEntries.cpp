/*
 * Checks behind the fuzz targets, each returning false only when an invariant breaks; exceptions
 * caught here count as refusals, not failures. TnefStream copies the stream through
 * CheckingCopier, which re-encodes every MAPI property list, then requires the copy's output to
 * copy to itself and runs RewritesCleanly. CompressedRtf requires the codec to round-trip
 * arbitrary text, to decode the input under a refitted header, and to agree with the MAPI wrapper
 * path.
 */
#include "message/tnef/fuzz/TnefFuzzEntries.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/KvException.h"
#include "message/tnef/CompressedRtfCodec.h"
#include "message/tnef/KvTnefAttribMapiProps.h"
#include "message/tnef/KvTnefStreamCopier.h"
#include "message/tnef/KvTnefStreamCopierEx.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/RtfCompressor.h"
#include "message/tnef/TnefAttributes.h"

namespace {

// Rewound so readers start at offset 0; empty input writes nothing.
CRefCountPtr<KvMemoryBuffer> BufferOf(const uint8_t* data, size_t size)
{
    CRefCountPtr<KvMemoryBuffer> buffer(new KvMemoryBuffer());
    if (size)
        buffer->Write(data, static_cast<DWORD>(size));
    buffer->Rewind();
    return buffer;
}

// Buffers and raw data alike.
template <class Bytes>
bool SameBytes(const Bytes& a, const Bytes& b)
{
    // memcmp is not reached for empty data.
    return a.GetSize() == b.GetSize() && (a.GetSize() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetSize()) == 0);
}

// A context without a log.
class SilentContext : public IRtfCompressorContext {
public:
    CComPtr<ILogFile> GetLogger() override { return nullptr; }
    // One initializer serves every call on this context.
    CRefCountPtr<CMAPIInitializer> GetMapiInitializer() override
    {
        if (!m_initializer)
            m_initializer = new CMAPIInitializer();
        return m_initializer;
    }
    // With SIZE_MAX and nothing held, the limit in Decompress is SIZE_MAX, so no size refusal
    // arises.
    size_t GetMaxBodyTextSize() override { return SIZE_MAX; }

private:
    CRefCountPtr<CMAPIInitializer> m_initializer;
};

// Compressing and then decompressing must give back exactly the same bytes.
bool RoundTripsAsText(const std::string& text)
{
    const std::vector<BYTE> compressed =
        CompressedRtf::Compress(reinterpret_cast<const BYTE*>(text.data()), text.size());
    std::string back;
    return CompressedRtf::Decompress(compressed.data(), compressed.size(), back) == CompressedRtf::Status::Ok &&
           back == text;
}

class CheckingCopier : public KvTnefStreamCopier {
public:
    using KvTnefStreamCopier::KvTnefStreamCopier;
    // Every check ANDs into it, so once false it stays false.
    bool ok = true;

protected:
    void ProcessAttribute(KvTnefAttribEnvelope& envelope) override
    {
        // Lists are checked before the base class copies the attribute.
        if (envelope.GetId() == attMAPIProps || envelope.GetId() == attAttachment)
            CheckList(envelope.GetRawData());
        KvTnefStreamCopier::ProcessAttribute(envelope);
    }

private:
    void CheckList(const CRefCountPtr<KvTnefRawData>& data)
    {
        try {
            const KvTnefAttribMapiProps list(data);
            const CRefCountPtr<KvTnefRawData> encoded = list.ToRawData();
            const KvTnefAttribMapiProps again(encoded);
            // The first encoding need not match the input, but re-reading and re-encoding it must
            // reproduce it byte for byte.
            ok = ok && SameBytes(*again.ToRawData(), *encoded);

            CStringW text;
            DWORD value = 0;
            // These lookups' results are unused; they run only to exercise the accessors.
            list.GetStringProperty(0x0037, text);
            list.GetLongProperty(0x3FDE, value);
            const CRefCountPtr<CMapiPropertyValue> rtf = list.Find(0x1009);
            // Only binary content is decoded, and text the codec decodes must round-trip.
            if (rtf && rtf->GetContent()->GetType() == PT_BINARY) {
                const CRefCountPtr<KvTnefRawData> bytes = rtf->GetContent()->GetBytes();
                std::string decoded;
                if (bytes && CompressedRtf::Decompress(bytes->GetData(), bytes->GetSize(), decoded) ==
                                 CompressedRtf::Status::Ok)
                    ok = ok && RoundTripsAsText(decoded);
            }
        } catch (const Error::KvException&) {
            // Property lists the model cannot read are refused with a text.
        }
    }
};

// A rule's footers and a picture go in; a stream the rewriter accepts comes
// out as one the plain copier reproduces (complete records only).
bool RewritesCleanly(const uint8_t* data, size_t size)
{
    SilentContext context;
    // The edit appends to both bodies and the subject and adds an inline picture from a path that
    // does not exist.
    KvTnefStreamCopierEx rewriter(BufferOf(data, size), context, [](const CRefCountPtr<IMessageAccessor>& accessor) {
        if (accessor->HasHtmlBody())
            accessor->SetHtmlBody(accessor->GetHtmlBody() + u"<p>footer \u00FC</p>");
        if (accessor->HasRtfBody())
            accessor->SetRtfBody(accessor->GetRtfBody() + u"\\par footer");
        accessor->SetSubject(accessor->GetSubject() + u" [ext]");
        accessor->AddInlineAttachment(u"/nonexistent/logo.png", u"image001.png");
    });
    // Refusal by exception or by abort is acceptable; only accepted output is checked.
    try {
        rewriter.Proceed();
    } catch (const Error::KvException&) {
        return true;
    }
    if (rewriter.IsAborted())
        return true;
    const CRefCountPtr<KvMemoryBufferEx> output = rewriter.GetOutput();
    KvTnefStreamCopier again(CRefCountPtr<KvMemoryBuffer>(output.Get()));
    again.Proceed();
    // The rewriter's output must be a fixed point of the plain copier.
    return SameBytes(*again.GetOutput(), *output);
}

}  // namespace

namespace TnefFuzz {

bool TnefStream(const uint8_t* data, size_t size)
{
    // Inputs above this bound pass untested; below it the DWORD casts in BufferOf and below keep
    // every byte.
    if (size > 0xFFFFFFF0u)
        return true;
    CheckingCopier copier(BufferOf(data, size));
    try {
        copier.Proceed();
    } catch (const Error::KvException&) {
        // A refused stream still fails when a property-list check already failed.
        return copier.ok;
    }
    const CRefCountPtr<KvMemoryBufferEx> output = copier.GetOutput();
    KvTnefStreamCopier again(CRefCountPtr<KvMemoryBuffer>(output.Get()));
    again.Proceed();
    // RewritesCleanly runs only after the plain copy succeeded.
    return copier.ok && SameBytes(*again.GetOutput(), *output) && RewritesCleanly(data, size);
}

bool CompressedRtf(const uint8_t* data, size_t size)
{
    if (size > 0xFFFFFFF0u)
        return true;
    // Raw input taken as text must round-trip whatever it holds.
    bool ok = RoundTripsAsText(std::string(reinterpret_cast<const char*>(data), size));

    std::string text;
    const CompressedRtf::Status status = CompressedRtf::Decompress(data, size, text);
    if (status == CompressedRtf::Status::Ok) {
        DWORD declared = 0;
        // Bytes 4 to 7 of the header hold the declared size, which bounds the decoded text.
        std::memcpy(&declared, data + 4, 4);
        ok = ok && text.size() <= declared && RoundTripsAsText(text);
    }

    // The same bytes with a header that fits them, so the token decoder
    // sees them whatever their CRC and declared size: decoded text must
    // round-trip too.
    if (size >= CompressedRtf::kHeaderSize) {
        std::vector<BYTE> fitted(data, data + size);
        // The first field counts every byte after itself: a 20-byte input declares 16.
        const DWORD compressedSize = static_cast<DWORD>(size - 4);
        // The largest declared size lets any decoded length pass.
        const DWORD largest = 0xFFFFFFFF;
        const DWORD crc = CompressedRtf::Crc(fitted.data() + CompressedRtf::kHeaderSize, size - CompressedRtf::kHeaderSize);
        std::memcpy(fitted.data(), &compressedSize, 4);
        std::memcpy(fitted.data() + 4, &largest, 4);
        std::memcpy(fitted.data() + 8, &CompressedRtf::kTypeCompressed, 4);
        std::memcpy(fitted.data() + 12, &crc, 4);
        std::string decoded;
        ok = ok && CompressedRtf::Decompress(fitted.data(), fitted.size(), decoded) == CompressedRtf::Status::Ok &&
             RoundTripsAsText(decoded);
    }

    // The wrapper path agrees with the codec: the same refusals, and the
    // text up to the first zero byte of each 1023-byte piece.
    SilentContext context;
    try {
        const CStringA viaWrapper = CRtfCompressor(context).Decompress(BufferOf(data, size));
        std::string expected;
        // Example: 1030 bytes of text with a zero at offset 5 expect bytes 0 to 4, then bytes 1023
        // to 1029 up to any zero among them.
        for (size_t at = 0; at < text.size(); at += 1023) {
            const std::string piece = text.substr(at, 1023);
            expected += piece.substr(0, piece.find('\0'));
        }
        // The wrapper succeeding requires the codec to accept as well.
        ok = ok && status == CompressedRtf::Status::Ok && std::string(viaWrapper.GetString(), size_t(viaWrapper.GetLength())) == expected;
    } catch (const Error::KvExceptionMAPI&) {
        // A MAPI refusal must match a codec refusal.
        ok = ok && status != CompressedRtf::Status::Ok;
    }
    return ok;
}

}  // namespace TnefFuzz
