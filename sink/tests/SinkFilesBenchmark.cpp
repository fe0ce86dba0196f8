// Lines per second into the log and rows per second into the statistics
// file, through the services as the processing library calls them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "platform/com/ObjectRoot.h"
#include "platform/win32/Module.h"
#include "sink/CLogFileImpl.h"
#include "sink/CStatisticsFileImpl.h"

namespace {

// Makes a fresh temporary folder the module folder for as long as the object lives, so the files
// under test land there; the destructor clears the module folder setting and deletes the folder
// with everything in it.
class TempModuleFolder {
public:
    TempModuleFolder()
    {
        char pattern[] = "/tmp/kvsinkbenchXXXXXX";
        if (mkdtemp(pattern))
            m_folder = pattern;
        Platform::SetModuleFolderForTests(m_folder);
    }
    ~TempModuleFolder()
    {
        Platform::SetModuleFolderForTests("");
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

private:
    std::string m_folder;
};

// Builds the object through its static CreateInstance and takes one reference, which the benchmark
// gives back with Release once the loop ends.
template <class T>
T* Make()
{
    T* object = nullptr;
    T::CreateInstance(&object);
    object->AddRef();
    return object;
}

void BM_LogLine(benchmark::State& state)
{
    TempModuleFolder folder;
    auto* log = Make<CComObjectCached<CLogFileImpl>>();
    // Each iteration writes one line and then asks for rotation, so the measured cost per line
    // includes the rotation check.
    for (auto _ : state) {
        log->WriteInfo("Rule 'Default footer' selected for sender anna@example.com, 3 recipients.", 0);
        log->RotateIfNeeded();
    }
    // Counting one item per iteration makes the reported rate lines or rows per second.
    state.SetItemsProcessed(state.iterations());
    log->Release();
}
BENCHMARK(BM_LogLine);

void BM_StatisticsRow(benchmark::State& state)
{
    TempModuleFolder folder;
    auto* stats = Make<CComObjectCached<CStatisticsFileImpl>>();
    // Each row pays for the day check and the separator setting before the write; the subject and
    // recipient fields hold the separator character and quotes.
    for (auto _ : state) {
        stats->CheckNewDay();
        stats->SetSeparator(";");
        stats->WriteEntry("Re: \"Budget\"; Q4", "2026-12-14 08:30:05", "anna@example.com",
                          "bob@example.org;carl@example.net", "20480", "2", "a.pdf, b.xlsx", "outgoing",
                          "Default footer");
    }
    state.SetItemsProcessed(state.iterations());
    stats->Release();
}
BENCHMARK(BM_StatisticsRow);

}  // namespace
