// An installation folder for the end-to-end tests: a temporary folder with
// the build's shared libraries, a copy of KvOrdzProc.so, the services module,
// the reply-pattern files and the footer templates. The loaded library finds
// settings.dat, Logs, Statistics, Archive and Temp there by its own path.
#pragma once

#include <string>
#include <vector>

namespace ProcessorTest {

class ProcessorInstallation {
public:
    ProcessorInstallation();
    ~ProcessorInstallation();
    ProcessorInstallation(const ProcessorInstallation&) = delete;
    ProcessorInstallation& operator=(const ProcessorInstallation&) = delete;

    const std::string& Folder() const { return m_folder; }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    // A copy of `source` as `name`, written under a temporary name and
    // renamed, as an installer replaces a module.
    void Install(const std::string& source, const std::string& name) const;

private:
    std::string m_folder;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// The regular files under `folder` (recursively), sorted; none when it is missing.
std::vector<std::string> ListFiles(const std::string& folder);

}  // namespace ProcessorTest
