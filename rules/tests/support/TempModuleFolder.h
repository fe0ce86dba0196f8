// A fresh temporary folder that every module reports as its own folder while
// the object lives (the module-folder seam); removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/Module.h"

namespace TestSupport {

class TempModuleFolder {
public:
    TempModuleFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvrules-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
        Platform::SetModuleFolderForTests(m_path);
    }
    TempModuleFolder(const TempModuleFolder&) = delete;
    TempModuleFolder& operator=(const TempModuleFolder&) = delete;
    ~TempModuleFolder()
    {
        Platform::SetModuleFolderForTests("");
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    const std::string& Path() const { return m_path; }
    // The folder joined with `name`, as the settings code builds it.
    std::string operator/(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

}  // namespace TestSupport
