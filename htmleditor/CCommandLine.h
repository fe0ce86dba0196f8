// The editor's command line: -h <HTML template>, -t <text template> and
// -autosave, flags compared without regard to case, "/" in place of "-"
// too. Only these three are flags: every other argument is a parameter, so
// absolute paths (and names that begin with "-") stay paths.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/CStringT.h"

class CCommandLine {
public:
    // Hands each argument (without the program name) to ParseParam.
    void Parse(const std::vector<std::string>& arguments);
    // `param` without its flag character when `flag` is set.
    void ParseParam(const char* param, bool flag, bool last);

    CStringA GetHtmlPath() const { return m_htmlPath; }
    CStringA GetTextPath() const { return m_textPath; }
    bool m_autoSave = false;

private:
    enum State { HtmlPath = 0, TextPath = 1, AfterAutoSave = 2, Ignore = 3 };

    int m_state = Ignore;
    CStringA m_htmlPath;
    CStringA m_textPath;
};
