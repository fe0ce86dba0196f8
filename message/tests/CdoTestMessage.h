// A CDO message opened on a mail message's content, as the processor opens
// it, for the tests of the MIME road.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "message/tests/MessageTestSupport.h"
#include "platform/cdo/CdoInterfaces.h"
#include "platform/com/ComApi.h"
#include "platform/smtpsvc/CMailMsg.h"

namespace MessageTest {

// Reads the whole file as bytes, with no newline translation, so fixtures compare byte for byte.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// An empty name gives the data folder itself, with a trailing slash.
inline std::string DataPath(const std::string& name) { return std::string(KV_TEST_SOURCE_DIR) + "/data/" + name; }

// Builds the chain in order: a mail message holding the content, a stream over it, a CDO message,
// and its data source opened on that stream. The result of the open is kept in openResult and not
// checked here.
struct CdoTestMessage {
    explicit CdoTestMessage(const std::string& content)
    {
        CMailMsg::CreateInstance(&mailMsg, &object);
        object->SetContent(content);
        stream = MailMsgStream::Create(mailMsg);
        CoCreateInstance(CLSID_Message, nullptr, CLSCTX_ALL, IID_IMessage, reinterpret_cast<void**>(&message));
        message->get_DataSource(&dataSource);
        openResult = dataSource->OpenObject(stream, CComBSTR(u"IStream"));
    }

    std::string Content() const { return object->GetContent(); }

    CComPtr<IMailMsgProperties> mailMsg;
    // The raw object is kept beside the interface so tests can read its content and commit count
    // directly.
    CMailMsg* object = nullptr;
    CComPtr<IStream> stream;
    CComPtr<IMessage> message;
    CComPtr<IDataSource> dataSource;
    HRESULT openResult = E_FAIL;
};

}  // namespace MessageTest
