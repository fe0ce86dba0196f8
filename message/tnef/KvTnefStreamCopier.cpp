/*
 * Copies a TNEF stream record by record into a fresh buffer. Proceed checks the signature and the
 * version record and copies the first two records as they are. It then hands each later complete
 * record to ProcessAttribute and calls Finish once at the end. Each record is rewritten through
 * its envelope, so lengths and checksums are recomputed.
 */
#include "message/tnef/KvTnefStreamCopier.h"

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "message/tnef/TnefAttributes.h"
#include "message/tnef/TnefBytes.h"

KvTnefStreamCopier::KvTnefStreamCopier(CRefCountPtr<KvMemoryBuffer> input)
    : m_input(std::move(input)), m_output(new KvMemoryBufferEx())
{
    // A null input becomes an empty buffer, so Proceed never works on null.
    if (!m_input)
        m_input = new KvMemoryBuffer();
}

KvTnefStreamCopier::~KvTnefStreamCopier() = default;

void KvTnefStreamCopier::Proceed()
{
    // Freeing the output and rewinding the input let Proceed run again from the start.
    m_output->Free();
    m_input->Rewind();
    KvMemoryBuffer& in = *m_input;

    DWORD signature = 0;
    WORD legacyKey = 0;
    Tnef::ReadField(in, signature);
    Tnef::ReadField(in, legacyKey);
    // Both fields are written before the check, so a refused stream still leaves them in the
    // output.
    Tnef::WriteField(*m_output, signature);
    Tnef::WriteField(*m_output, legacyKey);
    if (signature != TnefSignature)
        throw Error::KvExceptionText(
            StrFormat("%s. Data received is not a valid TNEF stream. Signature: %x", "KvTnefStreamCopier::Proceed",
                      signature));

    // The first two records are written whether they are complete or not.
    KvTnefAttribEnvelope version;
    version.Read(m_input);
    version.Write(m_output);
    if (version.GetId() != attTnefVersion)
        throw Error::KvExceptionText(StrFormat(
            "%s. Received TNEF data has no version number.Attrib found instead of version: %x",
            "KvTnefStreamCopier::Proceed", version.GetId()));

    // A stream that ends after the version gets no empty second record.
    if (!in.IsAtEnd()) {
        KvTnefAttribEnvelope second;
        second.Read(m_input);
        second.Write(m_output);
    }

    KvTnefAttribEnvelope envelope;
    // A false Read ends the loop: the cut-short record and everything after it are not copied.
    while (envelope.Read(m_input))
        ProcessAttribute(envelope);
    Finish();
}

void KvTnefStreamCopier::ProcessAttribute(KvTnefAttribEnvelope& envelope) { envelope.Write(m_output); }

void KvTnefStreamCopier::Finish() {}
