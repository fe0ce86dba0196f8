// The ADO stream: bytes loaded from a file, readable as an IStream.
#pragma once

#include <string>

#include "platform/cdo/CdoInterfaces.h"
#include "platform/com/ObjectRoot.h"
#include "platform/com/Stream.h"

namespace Cdo {

// Both _Stream and IStream act on the same m_bytes and m_position. Bytes loaded with LoadFromFile
// can therefore be read with IStream::Read, and bytes written through IStream can be saved with
// SaveToFile.
class CAdoStream : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CAdoStream, &CLSID_Stream>,
                   public _Stream,
                   public IStream {
public:
    // ISequentialStream is answered by the IStream implementation, which already carries its Read
    // and Write.
    KV_COM_INTERFACES(_Stream, IStream, Com::Alias<ISequentialStream, IStream>)

    // _Stream
    HRESULT Open(VARIANT source, LONG mode, LONG options, BSTR userName, BSTR password) override;
    HRESULT LoadFromFile(BSTR fileName) override;
    HRESULT SaveToFile(BSTR fileName, LONG options) override;
    HRESULT get_Size(LONG* size) override;
    HRESULT Close() override;

    // IStream
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
    HRESULT SetSize(ULARGE_INTEGER newSize) override;
    HRESULT CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
    HRESULT Commit(DWORD flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
    HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
    HRESULT Stat(STATSTG* statistics, DWORD flags) override;
    HRESULT Clone(IStream** copy) override;

protected:
    // Protected, so instances come only through CComObject or the class factory.
    CAdoStream() = default;
    ~CAdoStream() = default;

private:
    // The whole stream content. Used as a byte buffer, so it may hold zero bytes anywhere.
    std::string m_bytes;
    // Offset for Read, Write and CopyTo. It may exceed m_bytes.size() after Seek or SetSize.
    size_t m_position = 0;
};

}  // namespace Cdo
