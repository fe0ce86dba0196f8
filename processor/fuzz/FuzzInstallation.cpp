/*
 * Sets up a test installation with one footer rule and the given registry values, and remembers a
 * read offset for each log file so that NewLogText returns only what each file gained since the
 * previous call.
 */
#include "processor/fuzz/FuzzInstallation.h"

#include <fstream>
#include <iterator>

namespace ProcessingFuzz {

using ProcessorTest::TestCase;
using ProcessorTest::TestRule;

const char* const kEnvelope = "Sender=alice@example.com\nRecipient=bob@partner.example\nFlags=0\n";

FuzzInstallation::FuzzInstallation(const std::map<std::string, std::string>& registry)
{
    TestCase settings;
    settings.settings = {{"ArchiveOutgoing", "0"}, {"ArchiveInternalIncoming", "0"},
                         {"StatisticsOutgoing", "0"}, {"StatisticsInternalIncoming", "0"}};
    settings.rules.push_back(TestRule{
        {{"Name", "Footer"}, {"Text", "polish.txt"}, {"Html", "polish.html"}, {"ReplyPosition", "0"}}, {}});
    m_host.WriteSettings(settings);
    ProcessorTest::WriteCaseRegistry(registry);
}

std::string FuzzInstallation::NewLogText()
{
    std::string gained;
    for (const std::string& file : ProcessorTest::ListFiles(m_folder.Path("Logs"))) {
        std::ifstream in(file, std::ios::binary);
        // A file not seen before gets offset 0 here and is read whole; a 100-byte file that has
        // grown to 140 bytes yields only its last 40 on the next call.
        size_t& read = m_logRead[file];
        in.seekg(static_cast<std::streamoff>(read));
        const std::string tail((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        read += tail.size();
        gained += tail;
    }
    return gained;
}

}  // namespace ProcessingFuzz
