#include "platform/adsi/DirectoryBackends.h"

#include <mutex>

#include "platform/adsi/LdapBackendModule.h"
#include "platform/adsi/LdifBackend.h"

namespace Adsi {
namespace {

struct Current {
    std::mutex mutex;
    std::shared_ptr<IDirectoryBackend> forTests;
    DirectoryConfig config;
    std::shared_ptr<IDirectoryBackend> configured;
};

// Kept until the process ends, without a destructor at exit: a thread may
// still be in a directory call then.
Current& State()
{
    static Current* state = new Current;
    return *state;
}

}  // namespace

std::shared_ptr<IDirectoryBackend> CreateDirectoryBackend(const DirectoryConfig& config)
{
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
    // The registry is read outside the lock; it is cheap when unchanged.
    DirectoryConfig config = ReadDirectoryConfig();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.forTests)
        return state.forTests;
    if (!state.configured || !(config == state.config)) {
        state.configured = CreateDirectoryBackend(config);
        state.config = std::move(config);
    }
    return state.configured;
}

void SetDirectoryBackendForTests(std::shared_ptr<IDirectoryBackend> backend)
{
    Current& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.forTests = std::move(backend);
}

}  // namespace Adsi
