// Plays the sink for the end-to-end tests: loads KvOrdzProc.so and the
// services module from a test installation with dlopen, hands the library
// mail messages with the services container, and records what each message
// left behind (result, status, content, statistics rows, archive files, log
// lines).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/eventlog/EventLog.h"
#include "platform/smtpsvc/IMailMsgProperties.h"
#include "processor/IPostCategorizeProc.h"
#include "processor/tests/support/E2eCase.h"
#include "processor/tests/support/ProcessorInstallation.h"

namespace ProcessorTest {

class ProcessorHost {
public:
    // Uses the installation's registry file for the machine hive.
    explicit ProcessorHost(const ProcessorInstallation& installation);
    ~ProcessorHost();
    ProcessorHost(const ProcessorHost&) = delete;
    ProcessorHost& operator=(const ProcessorHost&) = delete;

    std::string ProcessorPath() const { return m_installation.Path("KvOrdzProc.so"); }
    void LoadProcessor();
    void UnloadProcessor();
    bool IsProcessorLoaded() const;
    GetPostCategorizeProcFunc GetExport() const { return m_getProcessor; }

    IServicesContainer* Services() const { return m_services; }

    // As the sink calls it: a processor from the export, one ProcessMessage,
    // the processor released. -1 when no processor was given.
    int Process(IMailMsgProperties* message);

    // Writes settings.dat, the registry value and the directory entries of
    // the case, runs its message through and collects the outcome.
    Outcome Run(const TestCase& testCase);
    // The case's input content (before the line ends are made CR LF).
    std::string InputOf(const TestCase& testCase) const;

    // Writes settings.dat for the case (the suite's defaults and its own).
    void WriteSettings(const TestCase& testCase) const;

private:
    const ProcessorInstallation& m_installation;
    void* m_servicesModule = nullptr;
    void* m_processorModule = nullptr;
    GetPostCategorizeProcFunc m_getProcessor = nullptr;
    CComPtr<IServicesContainer> m_services;
    std::vector<std::string> m_events;
    std::function<void(const Platform::ReportedEvent&)> m_previousHook;
};

// A message of `bytes` and the envelope text; fails the test on errors.
// The lines of a text, without their CRs.
std::vector<std::string> Lines(const std::string& text);
// "I text" / "E text" from a line of the processing log.
std::string StripLogPrefix(const std::string& line);

CComPtr<IMailMsgProperties> MakeMessage(const std::string& bytes, const std::string& envelope);
std::string ContentOf(IMailMsgProperties* message);
// The registry values a case sets (the categorizer's external addresses, the
// MIME reader's limits), in the registry the process uses.
void WriteCaseRegistry(const std::map<std::string, std::string>& registry);

// One CSV record (quotes as the statistics file writes them).
std::vector<std::string> SplitCsv(const std::string& line, char separator);

}  // namespace ProcessorTest
