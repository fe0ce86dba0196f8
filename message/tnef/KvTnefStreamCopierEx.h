// The TNEF copier of one rule: copies the stream and puts the rule's footer
// into it on the way. The message properties (attMAPIProps) become a TNEF
// message accessor, the footer inserter works on it, and the changed
// subject, HTML body and RTF body go back into the properties; every picture
// the footer refers to is appended as a hidden attachment, numbered after
// the highest attachment number of the stream. A system message is not
// changed at all: the copy reports it as aborted and its output is not used.
//
// The footer inserter is handed in as a function, so this folder stays below
// the processing pipeline that owns the inserter.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "base/CRefCountPtr.h"
#include "message/IMessageAccessor.h"
#include "message/tnef/IRtfCompressorContext.h"
#include "message/tnef/KvTnefStreamCopier.h"
#include "message/tnef/PlainTextHtml.h"
#include "platform/win32/CStringT.h"

class KvTnefAttribMapiProps;

class KvTnefStreamCopierEx : public KvTnefStreamCopier {
public:
    // Runs the rule's footer inserter on the message's accessor.
    using FooterInserter = std::function<void(const CRefCountPtr<IMessageAccessor>& accessor)>;

    // The context (log and MAPI initialiser) outlives the copier.
    KvTnefStreamCopierEx(CRefCountPtr<KvMemoryBuffer> input, IRtfCompressorContext& context,
                         FooterInserter insertFooter);
    ~KvTnefStreamCopierEx() override;

    // Starts afresh (no attachment seen, not aborted), then copies. Errors of
    // the stream, the property lists, the RTF codec and the inserter leave
    // as they are; the output is then incomplete.
    void Proceed() override;

    // A system message was found: the output lacks its properties and must
    // not be used.
    bool IsAborted() const { return m_aborted; }

    // The hidden attachment of one picture: six level-2 attributes. A file
    // that cannot be read gives an attachment without data.
    void AddAttachment(const CStringW& contentId, const CStringW& path);

protected:
    void ProcessAttribute(KvTnefAttribEnvelope& envelope) override;
    void Finish() override;

    void ProcessMapiProps(KvTnefAttribEnvelope& envelope);
    void ProcessAttachment(KvTnefAttribEnvelope& envelope);

private:
    void LogInfo(const CStringA& text);
    // The HTML body of a message that has neither an HTML nor an RTF body:
    // its plain text, or the empty document.
    PlainTextHtml MakeHtmlBody(const KvTnefAttribMapiProps& properties, UINT codePage);
    // True, logged, when the list is an Exchange system message's.
    bool IsSystemMessage(const KvTnefAttribMapiProps& properties);
    void AppendAttribute(DWORD id, CRefCountPtr<KvTnefRawData> data);

    IRtfCompressorContext& m_context;
    FooterInserter m_insertFooter;
    // Picture file path and Content-ID, in the order the footers named them.
    std::vector<std::pair<CStringW, CStringW>> m_pictures;
    int m_highestAttachmentNumber = -1;
    bool m_aborted = false;
};
