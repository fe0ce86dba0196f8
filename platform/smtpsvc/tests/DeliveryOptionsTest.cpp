/*
 * Checks how ParseDeliveryOptions turns a deliver command line into a DeliveryOptions: the
 * envelope, the files to read, and the output folder or the program after "--". It also checks
 * which command lines it refuses. Each test parses a vector of words, as the command would pass
 * them, and compares the fields. Relative names are expected to come back absolute against the
 * process's current folder, which InCurrentFolder reads the same way. The last two tests cover
 * DeliveryTarget::BuildArguments, which fills a program's arguments from an envelope, and
 * IsLocalAddress, which matches an address by its domain.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/smtpsvc/DeliveryOptions.h"
#include "platform/smtpsvc/DeliveryTarget.h"

namespace {

using SmtpSvc::DeliveryOptions;
using SmtpSvc::ParseDeliveryOptions;

// The expected form of a relative name: the current folder, a slash, then the name as typed. "./"
// and ".." are not folded, as the cases below show.
std::string InCurrentFolder(const std::string& name)
{
    return std::filesystem::current_path().string() + "/" + name;
}

TEST(DeliveryOptionsTest, BothOptionFormsAFileAndAProgram)
{
    DeliveryOptions options;
    std::string error;
    ASSERT_TRUE(ParseDeliveryOptions({"--sender=a@x.org", "--recipient", "b@y.org", "--recipient=c=d@z.org",
                                      "--local-domain=x.org", "--sender-dn", "cn=a,dc=x", "--instance=2", "m.eml",
                                      "--", "/usr/sbin/sendmail", "-f", "%sender%", "--", "%recipients%"},
                                     options, error))
        << error;
    EXPECT_EQ(options.sender, "a@x.org");
    EXPECT_EQ(options.recipients, (std::vector<std::string>{"b@y.org", "c=d@z.org"}));
    EXPECT_EQ(options.localDomains, std::vector<std::string>{"x.org"});
    EXPECT_EQ(options.senderDn, "cn=a,dc=x");
    EXPECT_EQ(options.instance, 2);
    // m.eml, typed as a relative name, comes back absolute.
    EXPECT_EQ(options.inputFiles, std::vector<std::string>{InCurrentFolder("m.eml")});
    EXPECT_EQ(options.command,
              (std::vector<std::string>{"/usr/sbin/sendmail", "-f", "%sender%", "--", "%recipients%"}));

    // The null sender of a bounce, as Postfix's pipe passes it with "null_sender=".
    ASSERT_TRUE(ParseDeliveryOptions({"--sender=", "--recipient=b@y.org", "-"}, options, error)) << error;
    // The same options object is parsed into again. The file list holds only this parse's "-",
    // stored as the empty name, so a parse replaces the list rather than adding to it.
    EXPECT_EQ(options.inputFiles, std::vector<std::string>{""});
    EXPECT_EQ(options.sender, "");

    // A batch: several messages with the same envelope.
    ASSERT_TRUE(ParseDeliveryOptions({"--sender=a@x.org", "--recipient=b@y.org", "a.eml", "b.eml"}, options, error))
        << error;
    // Two message files are kept in the order typed, each made absolute.
    EXPECT_EQ(options.inputFiles, (std::vector<std::string>{InCurrentFolder("a.eml"), InCurrentFolder("b.eml")}));
}

// Root's runs work elsewhere once they stop being root: every relative name
// of the command line is taken in the folder it was typed in, at once.
TEST(DeliveryOptionsTest, RelativeNamesAreTakenInTheCurrentFolder)
{
    // Each case runs after a sender and a recipient, so only the words under test vary. The files,
    // output and program fields say what each option must hold, and are empty where a case gives
    // none.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> files;
        std::string output;
        std::string program;
    } cases[] = {
        {{"m.eml", "../n.eml", "/abs/o.eml"}, {InCurrentFolder("m.eml"), InCurrentFolder("../n.eml"), "/abs/o.eml"},
         "", ""},
        {{"--output=out"}, {}, InCurrentFolder("out"), ""},
        {{"--", "./deliver.sh", "x"}, {}, "", InCurrentFolder("./deliver.sh")},
        {{"--", "bin/deliver", "x"}, {}, "", InCurrentFolder("bin/deliver")},
        {{"--", "/usr/sbin/sendmail"}, {}, "", "/usr/sbin/sendmail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::vector<std::string> args{"--sender=a@x.org", "--recipient=b@y.org"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        DeliveryOptions options;
        std::string error;
        ASSERT_TRUE(ParseDeliveryOptions(args, options, error)) << error;
        EXPECT_EQ(options.inputFiles, c.files);
        EXPECT_EQ(options.outputFolder, c.output);
        // Only the program's own name is made absolute; a name that starts with '/' stays as it
        // is.
        EXPECT_EQ(options.command.empty() ? std::string() : options.command.front(), c.program);
    }
}

TEST(DeliveryOptionsTest, UnusableCommandLinesAreRefused)
{
    const std::vector<std::vector<std::string>> cases = {
        {},                                                       // no recipient
        {"--recipient=b@y.org"},                                  // no sender: not taken for a bounce
        {"--sender=a@x.org", "--recipient=b@y.org", "--", "sendmail"},  // no path: it could never run
        {"--recipient=b@y.org", "--bogus=1"},                     // unknown option
        {"--recipient"},                                          // no value
        {"--recipient=b@y.org", "--instance=0"},                  // no such server
        {"--recipient=b@y.org", "a.eml", "-"},                    // standard input in a batch
        {"--recipient=b@y.org", "-", "-"},                        // standard input twice
        {"--recipient=b@y.org", "--"},                            // no program
        {"--recipient=b@y.org\r\nx-receiver: evil@z.org"},        // would forge an envelope line
        {"--sender=a\n@x.org", "--recipient=b@y.org"},            // the same for the sender
        {"--recipient=b@y.org", "--output=/tmp", "--", "/bin/true"},  // two targets
    };
    for (const auto& args : cases) {
        DeliveryOptions options;
        std::string error;
        // args[0] only labels a failure, and the empty case is guarded because it has no first
        // word.
        EXPECT_FALSE(ParseDeliveryOptions(args, options, error)) << (args.empty() ? "" : args[0]);
        // A refusal must always say why: every case expects a non-empty error.
        EXPECT_FALSE(error.empty());
    }
}

TEST(DeliveryOptionsTest, ProgramArgumentsGetTheEnvelopeButNoRecipientPassesForAnOption)
{
    // The second recipient begins with '-', so it would read as a sendmail option if it came
    // before "--".
    const Platform::PickupEnvelope envelope{"a@x.org", {"b@y.org", "-oQ/tmp@z.org"}};
    std::vector<std::string> arguments;
    std::string error;
    ASSERT_TRUE(SmtpSvc::DeliveryTarget::BuildArguments(
        {"/usr/sbin/sendmail", "-G", "-i", "-f", "%sender%", "--", "%recipients%"}, envelope, arguments, error));
    // %sender% is replaced in place, and %recipients% expands into one argument per recipient
    // after the "--" the template gives.
    EXPECT_EQ(arguments, (std::vector<std::string>{"/usr/sbin/sendmail", "-G", "-i", "-f", "a@x.org", "--", "b@y.org",
                                                   "-oQ/tmp@z.org"}));
    // Without a "--" before %recipients%, a recipient starting with '-' makes the build fail, and
    // the error names that recipient.
    EXPECT_FALSE(SmtpSvc::DeliveryTarget::BuildArguments({"/usr/sbin/sendmail", "%recipients%"}, envelope, arguments,
                                                         error));
    EXPECT_NE(error.find("-oQ/tmp@z.org"), std::string::npos);
}

TEST(DeliveryOptionsTest, LocalAddressesByTheirDomain)
{
    // The domain is given in mixed case; the matches below show it is compared without regard to
    // case.
    const std::vector<std::string> domains{"Example.COM"};
    EXPECT_TRUE(SmtpSvc::IsLocalAddress("anna@example.com", domains));
    // An '@' inside a quoted local part does not split the address: the domain after the quoted
    // part is the one that counts.
    EXPECT_TRUE(SmtpSvc::IsLocalAddress("\"a@b\"@EXAMPLE.com", domains));
    // A subdomain is not the domain: the whole domain must match, not a suffix of it.
    EXPECT_FALSE(SmtpSvc::IsLocalAddress("anna@mail.example.com", domains));
    // With no '@' and no domain, the address is not local.
    EXPECT_FALSE(SmtpSvc::IsLocalAddress("anna", domains));
}

}  // namespace
