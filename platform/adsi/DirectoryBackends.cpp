#include "platform/adsi/DirectoryBackends.h"

#include <cctype>
#include <mutex>

#include "platform/adsi/FailingBackend.h"
#include "platform/adsi/LdapBackendModule.h"
#include "platform/adsi/LdifBackend.h"

namespace Adsi {
namespace {

struct Current {
    std::mutex mutex;
    std::shared_ptr<IDirectoryBackend> forTests;
    DirectoryConfig config;
    std::shared_ptr<IDirectoryBackend> configured;
    uint64_t generation = 0;
};

// Kept until the process ends, without a destructor at exit: a thread may
// still be in a directory call then.
Current& State()
{
    static Current* state = new Current;
    return *state;
}

// What is wrong with the settings, once per configuration of a process (so
// once per message on the pipe road), on standard error and in the system
// log: a lookup that works all the same does not name it.
void ReportSettings(const DirectoryConfig& config)
{
    if (!config.unusable.empty())
        ReportDirectoryProblem("Directory settings: " + config.unusable + ".", EVENTLOG_ERROR_TYPE);
    for (const std::string& warning : config.warnings)
        ReportDirectoryProblem("Directory settings: " + warning + ".");
}

// The configured backend for the registry's configuration as it is now.
std::shared_ptr<IDirectoryBackend> Refresh(Current& state, uint64_t& generation)
{
    // The registry is read outside the lock; it is cheap when unchanged.
    DirectoryConfig config = ReadDirectoryConfig();
    bool changed = false;
    std::shared_ptr<IDirectoryBackend> backend;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.configured || !(config == state.config)) {
            state.configured = CreateDirectoryBackend(config);
            state.config = config;
            ++state.generation;
            changed = true;
        }
        generation = state.generation;
        backend = state.configured;
    }
    if (changed)
        ReportSettings(config);
    return backend;
}

}  // namespace

std::shared_ptr<IDirectoryBackend> CreateDirectoryBackend(const DirectoryConfig& config)
{
    if (!config.unusable.empty()) {
        std::string reason = config.unusable + ".";
        reason.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(reason.front())));
        return std::make_shared<FailingBackend>(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), reason);
    }
    if (config.useLdap)
        return LoadLdapBackend(config);
    LdifBackendOptions options;
    options.file = config.ldifFile;
    options.baseDn = config.baseDn;
    options.gcBaseDn = config.gcBaseDn;
    options.domainDnsName = config.domainDnsName;
    return std::make_shared<LdifBackend>(options);
}

std::shared_ptr<IDirectoryBackend> GetDirectoryBackend()
{
    Current& state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.forTests)
            return state.forTests;
    }
    uint64_t generation = 0;
    std::shared_ptr<IDirectoryBackend> backend = Refresh(state, generation);
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.forTests ? state.forTests : backend;
}

uint64_t GetDirectoryGeneration()
{
    Current& state = State();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.forTests)
            return state.generation;
    }
    uint64_t generation = 0;
    Refresh(state, generation);
    return generation;
}

void SetDirectoryBackendForTests(std::shared_ptr<IDirectoryBackend> backend)
{
    Current& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.forTests = std::move(backend);
    ++state.generation;
}

}  // namespace Adsi
