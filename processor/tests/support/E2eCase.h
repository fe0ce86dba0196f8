// One case of the end-to-end corpus (processor/tests/data/e2e/<case>/):
// in.eml, case.ini and, where the case checks them, expect.txt and
// expect.html (the decoded bodies after processing, UTF-8).
//
// case.ini is "Key=Value" lines under sections; '#' starts a comment:
//   [envelope]   the envelope of the mail message (MailMsgLoader.h)
//   [settings]   tool settings that differ from the suite's defaults:
//                LogLevel, StatisticsOutgoing, StatisticsInternalIncoming,
//                ArchiveOutgoing, ArchiveInternalIncoming, ArchiveDeleteOld,
//                ArchivePattern, Separator, Damage=truncate (settings.dat
//                cut short after it is written)
//   [registry]   ExternalAddresses=... (the Categorizer value), MaxHeaderFields,
//                MaxTotalHeaderFields, MaxMimeParts, MaxGroupOpenings (the MIME
//                reader's limits)
//   [directory]  address=attribute:value|attribute:value ("none": an address
//                the directory does not know); every sender not listed is
//                known not to be in the directory
//   [rule]       one section per rule, in order: Name, Text, Html (template
//                files under Templates/), ReplyPosition, OnlyWhenAbsent,
//                Senders, Recipients, BlockedRecipients (address patterns),
//                Phrase=<subject|body|both>,<remove|keep>,<phrase>,
//                ProcessFurther, Enabled
//   [expect]     Result, Status, Content=unchanged|changed,
//                Statistics=subject|sender|recipients|count|attachments|
//                direction|rules (the size and date are checked apart) or
//                none, Archive=Outgoing|Internal and Incoming|none,
//                ArchiveName, Text=none, Html=none, MediaTypes=a,b,...,
//                Log=<I|E> text (in order, each once at least; {install}
//                stands for the installation folder), NoLog=text (no line
//                holds it), LogEmpty=1, Contains=text (the content after
//                processing holds it), Subject, From (\n and \t escaped),
//                Events=<count of event-log reports>
//   [input]      Generate=large-attachment (the test makes in.eml),
//                File=<path> (the message is read from there)
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ProcessorTest {

struct TestRule {
    std::map<std::string, std::string> values;
    std::vector<std::string> phrases;
};

struct TestCase {
    std::string name;
    std::string folder;
    std::string envelope;
    std::map<std::string, std::string> settings;
    std::map<std::string, std::string> registry;
    std::vector<std::pair<std::string, std::string>> directory;
    std::vector<TestRule> rules;
    std::map<std::string, std::string> input;
    std::map<std::string, std::string> expect;
    std::vector<std::string> expectedLog;
    std::vector<std::string> forbiddenLog;
    std::vector<std::string> contains;  // raw content after processing
};

// The cases of the corpus, sorted by name.
std::vector<TestCase> LoadCorpus(const std::string& folder);
TestCase LoadCase(const std::string& folder);

// What one run of a case left behind.
struct Outcome {
    int result = -1;
    std::optional<uint32_t> status;
    std::string input;    // the content handed in
    std::string content;  // the content afterwards
    std::vector<std::vector<std::string>> statisticsRows;
    std::vector<std::pair<std::string, std::string>> archiveFiles;  // path below Archive/, bytes
    std::vector<std::string> logLines;  // "I text" or "E text", prefix stripped
    std::vector<std::string> events;    // event-log reports
};

}  // namespace ProcessorTest
