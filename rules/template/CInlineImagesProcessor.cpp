/*
 * Rewrites an HTML footer's local pictures to Content-ID references. Process walks the text one
 * reference at a time through ProcessNextReference, which resolves each picture against m_folder,
 * lists it as found with a fresh id or as missing, and replaces its value. The found and missing
 * lists grow with every Process call, while m_folder is replaced each time.
 */
#include "rules/template/CInlineImagesProcessor.h"

#include <algorithm>

#include "base/StrFormat.h"
#include "platform/win32/Random.h"
#include "rules/template/PictureReference.h"

namespace {

// Random numbers give way to a counter past this many attempts, so a
// template full of one picture cannot spin.
constexpr int kRandomContentIdAttempts = 65536;

}  // namespace

CStringW CInlineImagesProcessor::Process(const KvFsPathW& folder, const CStringW& html)
{
    m_folder = folder;
    CStringW text(html);
    const boost::wregex* pattern = PictureReferencePattern(kPictureTableStyle);
    // Without a pattern, the HTML is returned unchanged.
    if (!pattern)
        return text;
    for (int position = 0; position >= 0;)
        position = ProcessNextReference(*pattern, text, position);
    return text;
}

int CInlineImagesProcessor::ProcessNextReference(const boost::wregex& pattern, CStringW& html, int position)
{
    CPictureFile file;
    const int next = FindPictureFile(pattern, html, position, m_folder, file);
    // References that are not usable are neither rewritten nor listed.
    if (!file.usable)
        return next;
    if (!file.resolved) {
        m_missing.push_back(CMissingImage{file.lookedUp, file.error});
        return next;
    }

    const CStringW contentId = MakeContentId(file.found);
    m_found.emplace_back(file.found, contentId);

    // The id is put in place of the reference's value, with the "cid:" prefix that HTML uses for
    // Content-ID links.
    ReplacePictureValue(html, file.reference, u"cid:" + contentId);
    return next;
}

void CInlineImagesProcessor::GetFoundImages(std::vector<FoundImage>& images) const
{
    images.insert(images.end(), m_found.begin(), m_found.end());
}

void CInlineImagesProcessor::GetMissingImages(std::vector<CMissingImage>& images) const
{
    images.insert(images.end(), m_missing.begin(), m_missing.end());
}

CStringW CInlineImagesProcessor::MakeContentId(const CStringW& path) const
{
    const KvFsPathW file(path);
    // The id is the title, lowercased with spaces and tabs removed, then a hex number and '.',
    // then the lowercased extension. For example, title "My Logo" with number 6699 gives
    // "mylogo1a2b." followed by the extension.
    CStringW title = file.GetTitle();
    title.Remove(u' ');
    title.Remove(u'\t');
    title.MakeLower();
    CStringW extension = file.GetExtension();
    extension.MakeLower();
    for (int attempt = 0;; ++attempt) {
        // Once the random attempts run out, the number steps up by one on each try, so the loop
        // ends as soon as an unused id appears.
        const int number = attempt < kRandomContentIdAttempts ? Platform::Rand() : KV_RAND_MAX + attempt;
        const CStringW contentId = title + StrFormat(u"%x.", number) + extension;
        if (!HasContentId(contentId))
            return contentId;
    }
}

bool CInlineImagesProcessor::HasContentId(const CStringW& contentId) const
{
    // Ids are compared without regard to case against every id already handed out.
    return std::any_of(m_found.begin(), m_found.end(),
                       [&](const FoundImage& image) { return image.second.CompareNoCase(contentId) == 0; });
}
