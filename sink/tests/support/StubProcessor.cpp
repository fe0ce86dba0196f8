// A stand-in for the processing library, built as a module for the sink's
// tests. What it does depends on the message: a header line "X-Stub: WHAT"
// with WHAT one of
//   fail        changes the content, then reports the message unprocessed (1)
//   replace     drops a changed copy into the pickup folder and aborts the
//               delivery of the message (0)
//   replace-and-hang
//               the same, then writes "copied" into the fifo "gate" of the
//               installation folder and never returns (the test kills the process)
//   abort-only  aborts the delivery without a copy (0)
//   slow        takes 50 ms (to see whether calls overlap)
//   crash       ends the process abnormally (abort), as a parser fault would
//   crash-on-release
//               writes "processing" into the fifo "gate", reads a line from
//               the fifo "release" (both in the installation folder, beside
//               Pickup: the service works in /), then crashes as above
//   hold        writes "processing" into the fifo "gate", reads a line from
//               the fifo "hold" beside it (which nobody writes: the call
//               lasts until the process ends), then goes on as "ok"
// and otherwise appends the line "-- stub footer" and reports success (0).
// A copy it resubmitted itself (header "X-Kv-Internal") passes unchanged.
// Each message gets the log line "Stub processor: <WHAT or ok>".
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/cdo/PickupFile.h"
#include "platform/com/ComPtr.h"
#include "platform/com/ObjectRoot.h"
#include "platform/smtpsvc/IMailMsgRecipients.h"
#include "processor/IPostCategorizeProc.h"

namespace {

// A file of the test's installation folder, where the pickup folder lies.
std::string BesidePickup(const char* name)
{
    return Platform::GetPickupFolder() + "/../" + name;
}

// A copy loaded from a folder where a test laid the file ".record-loads"
// (the test's stand-in for a library an attacker planted) appends who
// loaded it there, so that the test sees every load.
__attribute__((constructor)) void RecordLoad()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&RecordLoad), &info) == 0 || !info.dli_fname)
        return;
    const std::string path = info.dli_fname;
    const int fd = open((path.substr(0, path.rfind('/') + 1) + ".record-loads").c_str(),
                        O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    const std::string line = "loaded by uid " + std::to_string(geteuid()) + "\n";
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
}

std::atomic<int> g_active{0};
std::atomic<int> g_maxActive{0};
std::atomic<int> g_calls{0};

std::string ReadContent(IMailMsgProperties* message)
{
    DWORD size = 0;
    message->GetContentSize(&size);
    std::string content(size, '\0');
    DWORD read = 0;
    message->ReadContent(0, size, &read, reinterpret_cast<BYTE*>(content.data()));
    content.resize(read);
    return content;
}

void Append(IMailMsgProperties* message, const std::string& text)
{
    DWORD size = 0;
    message->GetContentSize(&size);
    DWORD written = 0;
    message->WriteContent(size, static_cast<DWORD>(text.size()), &written,
                          reinterpret_cast<const BYTE*>(text.data()));
}

std::string Behaviour(const std::string& content)
{
    const size_t header = content.find("\r\nX-Stub: ");
    if (header == std::string::npos)
        return "ok";
    const size_t start = header + 10;
    return content.substr(start, content.find('\r', start) - start);
}

class CStubProcessor : public CComObjectRootEx<CComMultiThreadModel>, public IPostCategorizeProc {
public:
    KV_COM_INTERFACES(IPostCategorizeProc)

    int ProcessMessage(IServicesContainer* services, IMailMsgProperties* message, IMailTransportNotify*,
                       void*) override
    {
        ++g_calls;
        const int active = ++g_active;
        int seen = g_maxActive;
        while (active > seen && !g_maxActive.compare_exchange_weak(seen, active)) {
        }
        const int result = Process(message);
        CComPtr<ILogFile> log;
        if (services && SUCCEEDED(services->QueryService(IID_ILogFile, IID_ILogFile, reinterpret_cast<void**>(&log))))
            log->WriteInfo(("Stub processor: " + Behaviour(ReadContent(message))).c_str(), 0);
        --g_active;
        return result;
    }

private:
    static int Process(IMailMsgProperties* message)
    {
        // A copy it resubmitted itself passes as it is.
        if (ReadContent(message).find("\r\nX-Kv-Internal: ") != std::string::npos)
            return 0;
        const std::string what = Behaviour(ReadContent(message));
        if (what == "fail") {
            Append(message, "PARTIAL CHANGE\r\n");
            return 1;
        }
        if (what == "replace" || what == "replace-and-hang") {
            std::string copy = ReadContent(message);
            copy.insert(copy.find("\r\n\r\n") + 2, "X-Kv-Internal: stub\r\n");
            copy += "-- stub footer\r\n";
            char sender[256] = {};
            message->GetStringA(0x1002, sizeof sender, sender);
            CComPtr<IMailMsgRecipients> recipients;
            message->QueryInterface(IID_IMailMsgRecipients, reinterpret_cast<void**>(&recipients));
            Platform::PickupEnvelope envelope{sender, {}};
            DWORD count = 0;
            recipients->Count(&count);
            for (DWORD i = 0; i < count; ++i) {
                char address[256] = {};
                recipients->GetStringA(i, 0x2009, sizeof address, address);
                envelope.recipients.emplace_back(address);
            }
            if (Platform::WritePickupFile(Platform::GetPickupFolder(), envelope, copy) != 0)
                return 1;
            message->PutDWORD(0x1014, 2);
            if (what == "replace-and-hang") {
                std::ofstream(BesidePickup("gate")) << "copied\n";
                for (;;)
                    pause();
            }
            return 0;
        }
        if (what == "abort-only") {
            message->PutDWORD(0x1014, 2);
            return 0;
        }
        if (what == "crash-on-release") {
            std::ofstream(BesidePickup("gate")) << "processing\n";
            std::string line;
            std::getline(std::ifstream(BesidePickup("release")), line);
        }
        if (what == "hold") {
            std::ofstream(BesidePickup("gate")) << "processing\n";
            std::string line;
            std::getline(std::ifstream(BesidePickup("hold")), line);
        }
        if (what == "crash" || what == "crash-on-release")
            abort();
        if (what == "slow")
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Append(message, "-- stub footer\r\n");
        return 0;
    }
};

}  // namespace

extern "C" {

#ifndef STUB_WITHOUT_EXPORT
KV_COM_API HRESULT GetPostCategorizeProc(IPostCategorizeProc** processor)
{
    CComObject<CStubProcessor>* object = nullptr;
    if (FAILED(CComObject<CStubProcessor>::CreateInstance(&object)))
        object = nullptr;
    if (object)
        object->AddRef();
    if (processor)
        *processor = object;
    else if (object)
        object->Release();
    return S_OK;
}
#endif

// How many messages it was given, and the most it worked on at once.
KV_COM_API int StubProcessorCalls()
{
    return g_calls;
}

KV_COM_API int StubProcessorMostAtOnce()
{
    return g_maxActive;
}

}  // extern "C"
