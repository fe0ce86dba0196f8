// One MAPI property: its tag and its content.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "base/KvMemoryBuffer.h"
#include "message/tnef/MapiPropertyContent.h"
#include "message/tnef/MapiPropertyTag.h"

class CMapiPropertyValue : public CRefCountedT<FreeThreadedModel> {
public:
    // An empty tag with an empty content of type 0.
    CMapiPropertyValue();
    // The content takes the tag's type.
    CMapiPropertyValue(const CMapiPropertyTag& tag, CRefCountPtr<CMapiPropertyContent> content);
    ~CMapiPropertyValue() override;

    // Reads tag and value. Every failure leaves as Error::KvExceptionText
    // naming the property and, for an error of ours, the inner text with
    // its source file and line. Returns true.
    bool Read(const CRefCountPtr<KvMemoryBuffer>& source);
    // Moves past one property as Read does, reading only its tag (into
    // `tag`); raises as Read.
    static void Skip(const CRefCountPtr<KvMemoryBuffer>& source, CMapiPropertyTag& tag);
    void Write(const CRefCountPtr<KvMemoryBuffer>& target) const;

    const CMapiPropertyTag& GetTag() const { return m_tag; }
    CRefCountPtr<CMapiPropertyContent> GetContent() const { return m_content; }

private:
    CMapiPropertyTag m_tag;
    CRefCountPtr<CMapiPropertyContent> m_content;
};
