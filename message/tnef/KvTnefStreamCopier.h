// Copies a TNEF stream record by record into a new buffer, recomputing every
// checksum. Derived copiers step in through ProcessAttribute and Finish.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/KvMemoryBuffer.h"
#include "message/tnef/KvTnefAttribEnvelope.h"

class KvTnefStreamCopier {
public:
    explicit KvTnefStreamCopier(CRefCountPtr<KvMemoryBuffer> input);
    KvTnefStreamCopier(const KvTnefStreamCopier&) = delete;
    KvTnefStreamCopier& operator=(const KvTnefStreamCopier&) = delete;
    virtual ~KvTnefStreamCopier();

    // Copies the whole input into a fresh output. Raises
    // Error::KvExceptionText for a stream without the TNEF signature or
    // whose first record is not the version; the output is then incomplete.
    // The copy ends quietly at the first record cut short after the second.
    virtual void Proceed();

    CRefCountPtr<KvMemoryBufferEx> GetOutput() const { return m_output; }

protected:
    // Every record after the second; the base writes it unchanged.
    virtual void ProcessAttribute(KvTnefAttribEnvelope& envelope);
    // After the last record; the base does nothing.
    virtual void Finish();

    CRefCountPtr<KvMemoryBuffer> m_input;
    CRefCountPtr<KvMemoryBufferEx> m_output;
};
