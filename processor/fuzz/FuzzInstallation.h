// One installation of the processing library for a whole fuzzing run (or a
// test that replays its inputs): a test installation with a footer rule for
// every message (below the reply text, so every body is searched), the
// given registry values (the MIME limits; none for the defaults) and
// nothing kept on disk per message but the log.
#pragma once

#include <map>
#include <string>

#include "processor/tests/support/ProcessorHost.h"

namespace ProcessingFuzz {

// The envelope of every message: from one of ours to an outside recipient.
extern const char* const kEnvelope;

class FuzzInstallation {
public:
    explicit FuzzInstallation(const std::map<std::string, std::string>& registry);

    ProcessorTest::ProcessorHost& Host() { return m_host; }

    // What the log gained since it was last read: only the new bytes of
    // each file are read, so a long run stays quick.
    std::string NewLogText();

private:
    ProcessorTest::ProcessorInstallation m_folder;
    ProcessorTest::ProcessorHost m_host{m_folder};
    std::map<std::string, size_t> m_logRead;  // bytes of each log file read so far
};

}  // namespace ProcessingFuzz
