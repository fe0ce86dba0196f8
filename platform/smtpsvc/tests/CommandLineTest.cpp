// What KvSmtpSvc says of its commands: one form of help for each (asked
// for, it goes to standard output with exit code 0, and lists every exit
// code the command ends with), and a wrong command line named for what is
// wrong, with the usage, and exit code 64.
#include <sysexits.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/smtpsvc/tests/support/TestInstallation.h"

namespace {

using SmtpSvcTest::TestInstallation;

TEST(CommandLineTest, EveryCommandsHelpHasOneFormAndListsItsExitCodes)
{
    const TestInstallation installation;
    const struct {
        const char* command;
        std::vector<int> codes;
    } commands[] = {
        {"check", {0, 64, 67, 71, 77, 78}},     {"register", {0, 64, 66, 70, 73}},
        {"unregister", {0, 64, 66, 70}},        {"deliver", {0, 64, 65, 66, 75}},
        {"serve", {0, 64, 69, 73, 77, 78}},     {"stop", {0, 64, 66, 69, 75, 77}},
    };
    for (const auto& one : commands) {
        SCOPED_TRACE(one.command);
        const auto asked = installation.Run({one.command, "--help"});
        EXPECT_EQ(asked.exitCode, 0) << asked.err;
        EXPECT_EQ(asked.out.rfind(std::string("Usage: KvSmtpSvc ") + one.command + " ", 0), 0u) << asked.out;
        EXPECT_EQ(asked.err, "");
        const size_t codes = asked.out.find("\nExit codes:\n");
        ASSERT_NE(codes, std::string::npos) << asked.out;
        for (const int code : one.codes)
            EXPECT_NE(asked.out.find("\n  " + std::to_string(code) + " ", codes), std::string::npos)
                << code << "\n" << asked.out;
        // Asked for after other words, or as "help COMMAND", it is the same.
        EXPECT_EQ(installation.Run({one.command, "--user=x", "--help"}).out, asked.out);
        EXPECT_EQ(installation.Run({"help", one.command}).out, asked.out);
    }
    // The program's own: asked for, or no command at all.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"help"}, {"-h"}}) {
        const auto asked = installation.Run(args);
        EXPECT_EQ(asked.exitCode, 0) << args[0] << asked.err;
        EXPECT_EQ(asked.out.rfind("Usage: KvSmtpSvc COMMAND [ARGUMENT...]\n", 0), 0u) << asked.out;
    }
    const auto none = installation.Run({});
    EXPECT_EQ(none.exitCode, EX_USAGE);
    EXPECT_EQ(none.err.rfind("KvSmtpSvc: no command given\nUsage: KvSmtpSvc COMMAND", 0), 0u) << none.err;
    const auto unknown = installation.Run({"sevre"});
    EXPECT_EQ(unknown.exitCode, EX_USAGE);
    EXPECT_EQ(unknown.err.rfind("KvSmtpSvc: unknown command \"sevre\"\n", 0), 0u) << unknown.err;
}

TEST(CommandLineTest, AWrongCommandLineSaysWhatIsWrongWithIt)
{
    const TestInstallation installation;
    const struct {
        std::vector<std::string> args;
        int code;
        std::string said;
    } cases[] = {
        {{"stop", "--pid-file=/run/x.pid", "--wait=1000000"},
         EX_USAGE,
         "KvSmtpSvc stop: --wait takes a whole number of seconds from 0 to 999999, not \"1000000\"\n"
         "Usage: KvSmtpSvc stop --pid-file=PATH [--wait=SECONDS]\n"},
        {{"stop", "--wait=5"}, EX_USAGE, "KvSmtpSvc stop: no --pid-file=PATH given\n"},
        {{"serve", "--connections=0"}, EX_USAGE,
         "KvSmtpSvc serve: the option --connections cannot take \"0\": it takes a number of connections from 1 to "
         "1000\nUsage: KvSmtpSvc serve "},
        {{"check", "--verbose"}, EX_USAGE,
         "KvSmtpSvc check: unexpected argument \"--verbose\"\nUsage: KvSmtpSvc check [--user=NAME]\n"},
        {{"register"}, EX_USAGE, "KvSmtpSvc register: no MODULE given\nUsage: KvSmtpSvc register MODULE\n"},
        {{"deliver", "--sender=a@example.com"}, EX_USAGE, "KvSmtpSvc deliver: no recipient (--recipient)\n"
                                                         "Usage: KvSmtpSvc deliver --sender=ADDRESS"},
        // Not the command line: the pid file's folder is missing.
        {{"stop", "--pid-file=" + installation.Path("no-folder/serve.pid")}, EX_NOINPUT, "KvSmtpSvc stop: "},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.args.front() + " " + one.args.back());
        const auto result = installation.Run(one.args);
        EXPECT_EQ(result.exitCode, one.code) << result.err;
        EXPECT_EQ(result.err.rfind(one.said, 0), 0u) << result.err;
    }
}

// A typed argument is echoed with its control characters escaped (CSI as
// ESC [, in UTF-8 and as a bare byte), whichever command and whatever is
// wrong with it: it cannot drive the terminal that shows the error.
TEST(CommandLineTest, ArgumentsAreEchoedWithTheirControlsEscaped)
{
    const TestInstallation installation;
    const std::string typed = "x\x1b[2J\xc2\x9b" "6n\x9b" "c\x07";
    const std::string shown = "x\\x1b[2J\\xc2\\x9b6n\\x9bc\\x07";
    const std::vector<std::vector<std::string>> cases = {
        {typed},
        {"help", typed},
        {"deliver", "--sender=a@example.com", "--recipient=b@example.org", "--" + typed + "=1"},
        {"deliver", "--sender=a@example.com", "--recipient=b@example.org", "--instance=" + typed},
        {"deliver", "--sender=a@example.com", "--recipient=b@example.org", "--", typed},
        {"deliver", "--sender=a@example.com", "--recipient=b@example.org", installation.Path(typed)},
        {"serve", "--" + typed},
        {"serve", "--connections=" + typed},
        {"stop", "--pid-file=/run/x.pid", typed},
        {"stop", "--pid-file=/run/x.pid", "--wait=" + typed},
        {"stop", "--pid-file=" + installation.Path(typed)},
        {"check", typed},
        {"check", "--user=" + typed},
        {"register", installation.Path(typed)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::vector<std::string>& args = cases[i];
        SCOPED_TRACE(i);
        const auto result = installation.Run(args, "From: a@example.com\n\nHi.\n");
        EXPECT_NE(result.exitCode, 0);
        EXPECT_NE(result.err.find(shown), std::string::npos) << result.err;
        for (const char control : {'\x1b', '\x9b', '\x07'})
            EXPECT_EQ(result.err.find(control), std::string::npos) << result.err;
    }
}

}  // namespace
