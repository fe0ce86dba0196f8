#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/tests/RecordingServer.h"

namespace {

using SmtpSvc::NextHop;
using SmtpSvcTest::RecordingServer;

TEST(NextHopTest, MessagesArriveWholeWithTheirEnvelope)
{
    RecordingServer server;
    NextHop hop(server.Endpoint());
    std::string error;
    // Lines that start with a dot, bare line feeds, no line end at the end.
    const std::string message = "Subject: dots\n\n.leading dot\r\n.\r\n..\nlast line";
    ASSERT_TRUE(hop.Send({"anna@example.com", {"bob@example.org", "carl@example.com"}}, message, error)) << error;
    ASSERT_TRUE(hop.Send({"", {"bob@example.org"}}, "Subject: second\r\n\r\nHi\r\n", error)) << error;
    const auto received = server.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].sender, "anna@example.com");
    EXPECT_EQ(received[0].recipients, (std::vector<std::string>{"bob@example.org", "carl@example.com"}));
    EXPECT_EQ(received[0].data, "Subject: dots\r\n\r\n.leading dot\r\n.\r\n..\r\nlast line\r\n");
    EXPECT_EQ(received[1].sender, "");
    EXPECT_EQ(received[1].data, "Subject: second\r\n\r\nHi\r\n");
}

TEST(NextHopTest, ARefusalOrNoServerIsAFailureThatNamesTheCause)
{
    RecordingServer server;
    NextHop hop(server.Endpoint());
    std::string error;
    server.SetReply({451, "Error: disk full"});
    EXPECT_FALSE(hop.Send({"a@example.com", {"b@example.org"}}, "Hi\r\n", error));
    EXPECT_NE(error.find("451"), std::string::npos) << error;
    EXPECT_NE(error.find(SmtpSvc::FormatSmtpEndpoint(server.Endpoint())), std::string::npos) << error;
    server.SetReply({250, "Ok"});
    EXPECT_TRUE(hop.Send({"a@example.com", {"b@example.org"}}, "Hi\r\n", error)) << error;

    // A port nobody listens on: one that was free a moment ago.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    NextHop nobody({"127.0.0.1", ntohs(address.sin_port)});
    error.clear();
    EXPECT_FALSE(nobody.Send({"a@example.com", {"b@example.org"}}, "Hi\r\n", error));
    EXPECT_NE(error.find("did not take the message"), std::string::npos) << error;
}

}  // namespace
