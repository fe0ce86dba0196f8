/*
 * Rewrites each resolvable picture reference in an HTML footer. Process records the template's
 * folder, then calls ProcessReference again from each returned position until it gets -1. Each
 * found picture is copied into the test folder under an upper-case name. The name is made unique
 * through the name set shared by the whole run, and the reference is replaced by that bare name.
 */
#include "admin/tester/CTesterInlineImagesProcessor.h"

#include <filesystem>
#include <system_error>

#include "base/KvFolders.h"
#include "platform/win32/FileSystem.h"
#include "rules/template/PictureReference.h"

CTesterInlineImagesProcessor::CTesterInlineImagesProcessor(const KvFsPathW& testFolder,
                                                           const CRefCountPtr<CTesterInlineImagesContainer>& names)
    : m_testFolder(testFolder), m_names(names)
{
}

CStringW CTesterInlineImagesProcessor::Process(const CStringW& html, const KvFsPathW& templatePath)
{
    m_templateFolder = templatePath.GetFolder();
    CStringW text(html);
    const boost::wregex* pattern = PictureReferencePattern(kPictureCellBackground);
    // Without a pattern for this kind of reference, the footer is returned unchanged.
    if (!pattern)
        return text;
    for (int position = 0; position >= 0;)
        position = ProcessReference(*pattern, text, position);
    return text;
}

int CTesterInlineImagesProcessor::ProcessReference(const boost::wregex& pattern, CStringW& html, int start)
{
    CPictureFile file;
    const int next = FindPictureFile(pattern, html, start, m_templateFolder, file);
    if (!file.resolved)
        return next;

    // The name as the reference writes it, in capitals.
    CStringW name = KvFsPathW(file.lookedUp).GetFileName();
    name.MakeUpper();
    name = TakeName(name);
    // A picture that cannot be copied shows as missing on the page, as it
    // would in the message.
    std::error_code ignored;
    std::filesystem::copy_file(Platform::ToOsPath(file.found.view()), Platform::ToOsPath(m_testFolder.Combine(name).view()),
                               std::filesystem::copy_options::overwrite_existing, ignored);

    ReplacePictureValue(html, file.reference, name);
    return next;
}

CStringW CTesterInlineImagesProcessor::TakeName(const CStringW& name)
{
    CStringW taken = name;
    if (m_names->Contains(taken)) {
        const KvFsPathW file(name);
        // A name already taken, compared ignoring case, gets a GUID string between title and
        // extension, so a second LOGO.PNG becomes LOGO<guid>.PNG.
        taken = file.GetFileTitle() + CreateGuidString() + u"." + file.GetExtension();
    }
    m_names->Add(taken);
    return taken;
}
