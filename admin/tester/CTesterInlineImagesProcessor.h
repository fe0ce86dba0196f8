// Brings a footer's local pictures into the rule tester's test folder: each
// picture the server would attach is copied there under a name unique in
// the test run, and its reference is rewritten to that bare name, so the
// page written into the folder shows it.
#pragma once

#include <boost/regex.hpp>

#include "admin/tester/CTesterInlineImagesContainer.h"
#include "base/CRefCountPtr.h"
#include "base/KvFsPathT.h"
#include "platform/win32/CStringT.h"

class CTesterInlineImagesProcessor {
public:
    CTesterInlineImagesProcessor(const KvFsPathW& testFolder, const CRefCountPtr<CTesterInlineImagesContainer>& names);
    virtual ~CTesterInlineImagesProcessor() = default;

    // The footer with its picture references rewritten; relative references
    // resolve in the folder of `templatePath`.
    CStringW Process(const CStringW& html, const KvFsPathW& templatePath);

    // Handles the first reference at or after `start`; returns where the
    // next search starts, -1 when the search is over.
    int ProcessReference(const boost::wregex& pattern, CStringW& html, int start);

private:
    // The name the picture gets in the test folder.
    CStringW TakeName(const CStringW& name);

    KvFsPathW m_testFolder;
    KvFsPathW m_templateFolder;
    CRefCountPtr<CTesterInlineImagesContainer> m_names;
};
