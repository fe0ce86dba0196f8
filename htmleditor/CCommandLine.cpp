/*
 * Turns the argument list into the two template paths and the autosave switch using a small state
 * machine. A flag sets the state, and each later parameter goes to the path that state names,
 * replacing any earlier one. For {"-t", "a.txt", "/H", "b.htm"}, the text path is a.txt and the
 * HTML path is b.htm. Parameters before any flag or after -autosave are dropped.
 */
#include "htmleditor/CCommandLine.h"

namespace {

bool Is(const char* text, const char* name)
{
    return Platform::CompareNoCase<char>(text, name) == 0;
}

bool IsSwitch(const char* text)
{
    return Is(text, "h") || Is(text, "t") || Is(text, "autosave");
}

}  // namespace

void CCommandLine::Parse(const std::vector<std::string>& arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool last = i + 1 == arguments.size();
        // Anything else is a parameter: a path may begin with '/' or '-'.
        const bool flag = !argument.empty() && (argument[0] == '-' || argument[0] == '/') &&
                          IsSwitch(argument.c_str() + 1);
        ParseParam(flag ? argument.c_str() + 1 : argument.c_str(), flag, last);
    }
}

void CCommandLine::ParseParam(const char* param, bool flag, bool /*last*/)
{
    if (flag) {
        if (Is(param, "h")) {
            m_state = HtmlPath;
        } else if (Is(param, "t")) {
            m_state = TextPath;
        } else if (Is(param, "autosave")) {
            m_state = AfterAutoSave;
            m_autoSave = true;
        } else {
            m_state = Ignore;
        }
        return;
    }
    if (m_state == HtmlPath)
        m_htmlPath = param;
    else if (m_state == TextPath)
        m_textPath = param;
}
