// An SMTP server on a free loopback port for tests: records every message
// it takes and answers with the reply set (a message refused is not kept).
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "platform/smtpsvc/serve/SmtpServer.h"

namespace SmtpSvcTest {

class RecordingServer {
public:
    RecordingServer()
        : m_server(Settings(), [this](const std::string&) {
              return [this](SmtpSvc::SmtpTransaction& transaction) {
                  const std::lock_guard<std::mutex> guard(m_lock);
                  if (m_reply.code / 100 == 2)
                      m_received.push_back(transaction);
                  return m_reply;
              };
          })
    {
        std::string error;
        EXPECT_TRUE(m_server.Listen(error)) << error;
        // Run serves until Stop is called, so it gets its own thread; the destructor stops it
        // before joining.
        m_thread = std::thread([this] { m_server.Run(); });
    }
    ~RecordingServer()
    {
        m_server.Stop();
        m_thread.join();
    }

    SmtpSvc::SmtpEndpoint Endpoint() const { return {"127.0.0.1", m_server.Port()}; }
    void SetReply(SmtpSvc::SmtpReply reply)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_reply = std::move(reply);
    }
    std::vector<SmtpSvc::SmtpTransaction> Received()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_received;
    }

private:
    static SmtpSvc::SmtpServer::Settings Settings()
    {
        SmtpSvc::SmtpServer::Settings settings;
        // Port 0 makes the kernel choose a free port, which Port() reports once Listen has
        // succeeded.
        settings.listen = {"127.0.0.1", 0};
        settings.connections = 4;
        return settings;
    }

    // Members are built in order: the lock, reply and list exist before m_server, whose handler
    // uses them, and m_thread comes last.
    std::mutex m_lock;
    SmtpSvc::SmtpReply m_reply{250, "Ok"};
    std::vector<SmtpSvc::SmtpTransaction> m_received;
    SmtpSvc::SmtpServer m_server;
    std::thread m_thread;
};

}  // namespace SmtpSvcTest
