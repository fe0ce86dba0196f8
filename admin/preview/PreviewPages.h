// The footers of one rule's template pair personalised for a sender, and
// the footer preview's sample pages around them.
#pragma once

#include <QUrl>

#include "base/CRefCountPtr.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/CStringT.h"
#include "rules/ad/CUserAdData.h"
#include "sink/ServiceInterfaces.h"

// Text page numbers of the preview's sample messages.
constexpr int kPreviewHtmlPage = 221;
constexpr int kPreviewTextPage = 222;

// The template's footer as the server makes it, without its picture
// rewriting; empty when the template cannot be read.
CStringW LoadHtmlFooter(const CComPtr<ILogFile>& log, const CStringA& templatePath,
                        const CRefCountPtr<AD::CUserAdData>& user);
CStringW LoadTextFooter(const CComPtr<ILogFile>& log, const CStringA& templatePath,
                        const CRefCountPtr<AD::CUserAdData>& user);

// The footer with each local picture that the server would attach named by
// its file's URL: found as the server finds it (relative to the template's
// folder, in another letter case too), where the page's base element alone
// would miss it. Other references stay as they are.
CStringW LinkFooterPictures(const CStringW& footer, const CStringA& templatePath);

// The file URL of the template's folder, ending in "/", every character
// that is not allowed in a URL escaped; empty for a path without folder.
QUrl TemplateFolderUrl(const CStringA& templatePath);

// Page 222 with every "{DISCLAIMER}" replaced by the footer.
CStringW BuildTextPage(const CStringW& footer);
// Page 221 with every "{BASE}" replaced by a base element naming the
// template's folder (so the footer's relative pictures resolve), then
// every "{DISCLAIMER}" by the footer.
CStringW BuildHtmlPage(const CStringW& footer, const CStringA& htmlTemplatePath);
