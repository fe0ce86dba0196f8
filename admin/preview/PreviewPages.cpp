/*
 * Builds the footer preview's content. The server's template classes personalise the HTML and text
 * footers for a sender, and LinkFooterPictures points local pictures at file URLs. The sample
 * pages come from text resources and take the footer; the HTML page also gets a base element from
 * TemplateFolderUrl. The functions share no state.
 */
#include "admin/preview/PreviewPages.h"

#include <QDir>

#include "admin/preview/TextResources.h"
#include "base/KvFsPathT.h"
#include "libraries/kvui/KvQtText.h"
#include "platform/win32/FileSystem.h"
#include "rules/template/CDisclaimerTextHtml.h"
#include "rules/template/CDisclaimerTextPureText.h"
#include "rules/template/PictureReference.h"

CStringW LoadHtmlFooter(const CComPtr<ILogFile>& log, const CStringA& templatePath,
                        const CRefCountPtr<AD::CUserAdData>& user)
{
    CDisclaimerTextHtml html(log, templatePath, user);
    // Switched off before Load so the footer keeps the template's own picture references, which
    // LinkFooterPictures then points at files.
    html.SetProcessInlineImages(false);
    html.Load();
    return html.GetHtml();
}

CStringW LoadTextFooter(const CComPtr<ILogFile>& log, const CStringA& templatePath,
                        const CRefCountPtr<AD::CUserAdData>& user)
{
    CDisclaimerTextPureText text(log, templatePath, user);
    text.Load();
    return text.GetText();
}

CStringW LinkFooterPictures(const CStringW& footer, const CStringA& templatePath)
{
    CStringW html(footer);
    const boost::wregex* pattern = PictureReferencePattern(kPictureTableStyle);
    if (!pattern)
        return html;
    const KvFsPathW folder = KvFsPathW(templatePath.GetString()).GetFolder();
    // Each search starts where the last one ended, and a negative position from FindPictureFile
    // ends the loop. An unresolved picture only moves the search on, leaving its reference as
    // written.
    for (int position = 0; position >= 0;) {
        CPictureFile file;
        position = FindPictureFile(*pattern, html, position, folder, file);
        if (!file.resolved)
            continue;
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString(Platform::ToOsPath(file.found.view())));
        // Only the reference's value is replaced, with a fully encoded URL; the test shows
        // "Logo.PNG" becoming the file's actual "logo.png".
        ReplacePictureValue(html, file.reference, WideFromQString(url.toString(QUrl::FullyEncoded)));
    }
    return html;
}

QUrl TemplateFolderUrl(const CStringA& templatePath)
{
    const KvFsPathA folder = KvFsPathA(templatePath).GetFolder();
    if (folder.IsEmpty())
        return QUrl();
    const QString local = QDir(QStringFromAnsiPath(folder)).absolutePath();
    return QUrl::fromLocalFile(local.endsWith(u'/') ? local : local + u'/');
}

CStringW BuildTextPage(const CStringW& footer)
{
    CStringW page = LoadTextResource(kPreviewTextPage);
    page.Replace(u"{DISCLAIMER}", footer);
    return page;
}

CStringW BuildHtmlPage(const CStringW& footer, const CStringA& htmlTemplatePath)
{
    CStringW page = LoadTextResource(kPreviewHtmlPage);
    const QUrl base = TemplateFolderUrl(htmlTemplatePath);
    // A fully encoded URL holds no quote, so it cannot leave the attribute.
    const CStringW element =
        base.isEmpty() ? CStringW()
                       : WideFromQString(QStringLiteral("<base href=\"%1\" />").arg(base.toString(QUrl::FullyEncoded)));
    // "{BASE}" is replaced first, so a "{BASE}" written in the footer text stays as it is.
    page.Replace(u"{BASE}", element);
    page.Replace(u"{DISCLAIMER}", footer);
    return page;
}
