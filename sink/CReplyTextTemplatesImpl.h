// The reply-pattern service: the reply markers for plain-text, HTML and RTF
// bodies, read from the enciphered files of the Data folder and kept until
// a file changes. One reader serves every thread, one request at a time.
#pragma once

#include "platform/com/ObjectRoot.h"
#include "sink/CTextTemplatesReader.h"
#include "sink/ServiceInterfaces.h"

class CReplyTextTemplatesImpl : public CComObjectRootEx<CComMultiThreadModel>, public IReplyTextTemplates {
public:
    KV_COM_INTERFACES(IReplyTextTemplates)

    // Each sets `*out` to a new BSTR the caller frees; a file that cannot be
    // read or deciphered raises Error::KvException.
    void GetTextTemplate(BSTR* out) override;
    void GetHtmlTemplate(BSTR* out) override;
    void GetRtfTemplate(BSTR* out) override;

    // The container whose log gets the service's lines.
    void SetServices(IServicesContainer* services);

private:
    CTextTemplatesReader m_reader;
};
