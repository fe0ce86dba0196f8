// Turns the local pictures of an HTML footer into Content-ID references.
//
// Image sources, table and cell backgrounds and table style pictures that
// name a local file are rewritten to "cid:<id>", and the file is listed with
// its id so the footer inserter can attach it. Web pictures stay as they are;
// references whose file cannot be found are listed for the report.
#pragma once

#include <boost/regex.hpp>
#include <utility>
#include <vector>

#include "base/KvFsPathT.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

struct CMissingImage {
    CStringW reference;  // as it was looked up in the template's folder
    DWORD error = 0;     // system error code of the failed lookup
};

class CInlineImagesProcessor {
public:
    // {file path, content id}
    using FoundImage = std::pair<CStringW, CStringW>;

    CInlineImagesProcessor() = default;
    CInlineImagesProcessor(const CInlineImagesProcessor&) = default;
    CInlineImagesProcessor& operator=(const CInlineImagesProcessor&) = default;
    virtual ~CInlineImagesProcessor() = default;

    // Rewrites every picture reference of `html`; relative references are
    // resolved in `folder` (the template's). The lists grow by what is found.
    CStringW Process(const KvFsPathW& folder, const CStringW& html);

    // Handles the first reference at or after `position`; returns where the
    // next search starts, -1 when there is none.
    int ProcessNextReference(const boost::wregex& pattern, CStringW& html, int position);

    // Append copies, in the order of the references in the HTML.
    void GetFoundImages(std::vector<FoundImage>& images) const;
    void GetMissingImages(std::vector<CMissingImage>& images) const;

private:
    CStringW MakeContentId(const CStringW& path) const;
    bool HasContentId(const CStringW& contentId) const;

    KvFsPathW m_folder;
    std::vector<FoundImage> m_found;
    std::vector<CMissingImage> m_missing;
};
