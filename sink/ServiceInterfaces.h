// The services the sink lends the processing library for each message, and
// the container it hands them over in. Both modules compile this one header,
// so the operation order below is the contract between them: never reorder,
// only append. Each service is registered under the identifier of its own
// interface, and callers pass that identifier as service and interface id.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/win32/WinTypes.h"

// Receiver of cached directory bytes; declared with the directory code.
struct ISimpleByteArray;

// Map from service identifier to service object; one reference per entry.
struct KV_COM_API IServicesContainer : IUnknown {
    // S_OK after storing `service` (may be null) with a new reference;
    // S_FALSE, changing nothing, when the identifier is taken already.
    virtual HRESULT AddService(REFGUID serviceId, IUnknown* service) = 0;
    // S_OK; the entry, when present, is released.
    virtual HRESULT RemoveService(REFGUID serviceId) = 0;
    // E_INVALIDARG for a null `out`; otherwise `*out` is cleared first, then
    // the stored service's QueryInterface(iid, out), or E_NOINTERFACE when
    // nothing (or null) is stored under the identifier.
    virtual HRESULT QueryService(REFGUID serviceId, REFIID iid, void** out) = 0;
    // S_OK; every entry released.
    virtual HRESULT RemoveAll() = 0;

protected:
    ~IServicesContainer() = default;
};
KV_DECLARE_IID(IServicesContainer, "{B12C1803-7B0F-414B-8CC7-C8C69835824D}")

// Log file. Level 0 lines are always written, level 1 only when the
// configured level is 1 (Detailed). Texts are zero-terminated ANSI.
struct KV_COM_API ILogFile : IUnknown {
    virtual HRESULT WriteInfo(const char* text, int level) = 0;
    virtual HRESULT WriteError(const char* text, int level) = 0;
    virtual void SetLevel(int level) = 0;
    virtual int GetLevel() = 0;
    // Number of log files kept; a change rotates and deletes the oldest.
    virtual void SetDaysToKeep(int count) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // At most once per 15 s: move on to a new file when the day or the size
    // asks for it.
    virtual void RotateIfNeeded() = 0;

protected:
    ~ILogFile() = default;
};
KV_DECLARE_IID(ILogFile, "{60A84CE2-3F5B-40EF-A01B-011FEE133E63}")

// Daily statistics CSV file.
struct KV_COM_API IStatisticsFile : IUnknown {
    // The nine columns in file order; a failure when the row could not be
    // written (the file cannot be opened, or the disk is full).
    virtual HRESULT WriteEntry(const char* subject, const char* dateTime, const char* sender,
                               const char* recipients, const char* messageSize,
                               const char* attachmentsCount, const char* attachments,
                               const char* direction, const char* rulesApplied) = 0;
    virtual void SetDaysToKeep(int days) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    // E_FAIL, changing nothing, for a null text.
    virtual HRESULT SetFolder(const char* folder) = 0;
    virtual HRESULT SetSeparator(const char* separator) = 0;
    // After local midnight: reopen so later rows go to the new day's file.
    virtual void CheckNewDay() = 0;

protected:
    ~IStatisticsFile() = default;
};
KV_DECLARE_IID(IStatisticsFile, "{A23693A4-3645-43DF-90F9-B1E7B9F687CA}")

// Reply markers of the three body kinds. Each sets `*out` to a new BSTR
// the caller frees; a file that cannot be read raises Error::KvException.
struct KV_COM_API IReplyTextTemplates : IUnknown {
    virtual void GetTextTemplate(BSTR* out) = 0;
    virtual void GetHtmlTemplate(BSTR* out) = 0;
    virtual void GetRtfTemplate(BSTR* out) = 0;

protected:
    ~IReplyTextTemplates() = default;
};
KV_DECLARE_IID(IReplyTextTemplates, "{CCB81DD9-F4A0-41C7-AE14-4F09D2997D99}")

// Removes archive day folders older than the retention.
struct KV_COM_API IRemoveOldArchives : IUnknown {
    // Works on root\"Outgoing" (outgoing) or root\"Internal and Incoming".
    virtual HRESULT RemoveOldArchives(const char* archiveRoot, int days, bool outgoing) = 0;
    virtual void SetDaysToKeep(int days) = 0;

protected:
    ~IRemoveOldArchives() = default;
};
KV_DECLARE_IID(IRemoveOldArchives, "{8622836C-6074-421D-8AE5-D57711F4F391}")

// Directory records by SMTP address (keys compare ignoring case).
struct KV_COM_API IADQueryResultsetCache : IUnknown {
    // False: no live entry. True: a live entry; its bytes, when it has any,
    // are handed to `receiver` in one Append call. True without bytes means
    // the address is known not to be in the directory.
    virtual bool Find(const char* key, ISimpleByteArray* receiver) = 0;
    // Stores a copy of the bytes under the key, replacing an older entry;
    // null data or size <= 0 stores a "not in the directory" entry.
    virtual void Add(const char* key, const BYTE* data, int size) = 0;

protected:
    ~IADQueryResultsetCache() = default;
};
KV_DECLARE_IID(IADQueryResultsetCache, "{E57C029D-7FB9-4495-96A1-4460B1B36121}")
