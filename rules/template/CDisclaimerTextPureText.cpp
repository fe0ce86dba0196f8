/*
 * Builds the plain-text footer. Load empties m_text, reads the template, rejects a file that holds
 * only white space, and then personalises it with the parser in text mode. Unlike the HTML footer,
 * the text is parsed untrimmed.
 */
#include "rules/template/CDisclaimerTextPureText.h"

#include "rules/template/CParser.h"
#include "rules/template/ReadTemplateFile.h"

CDisclaimerTextPureText::CDisclaimerTextPureText(const CComPtr<ILogFile>& log, const CStringA& templatePath,
                                                 const CRefCountPtr<AD::CUserAdData>& user)
    : m_templatePath(templatePath), m_user(user), m_log(log)
{
}

CDisclaimerTextPureText::~CDisclaimerTextPureText() = default;

bool CDisclaimerTextPureText::Load()
{
    m_text.Empty();
    CStringW text;
    if (!ReadTemplateFile(m_log, m_templatePath, "Failed to read plain text disclaimer file (%s).",
                          "Failed to read plain text disclaimer file (Unknown error).", text))
        return false;
    // The trimmed copy is used only for the emptiness check, so leading white space stays in what
    // is parsed.
    if (CStringW(text).TrimLeft().IsEmpty()) {
        m_log->WriteInfo("Plain text disclaimer file is empty.", 0);
        return false;
    }
    m_text = Parser::CParser(Parser::ModeText, m_user, false).Parse(text);
    return true;
}
