#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/smtpsvc/OwnLinesBuffer.h"

namespace {

using SmtpSvc::OwnLinesBuffer;

// std::cout and std::cerr through the buffers KvSmtpSvc puts under them,
// which write into strings here; as they were again at the end.
class OwnLinesInStandardStreams {
public:
    OwnLinesInStandardStreams()
        : m_oldOut(std::cout.rdbuf(&m_outLines)), m_oldErr(std::cerr.rdbuf(&m_errLines))
    {
    }
    ~OwnLinesInStandardStreams()
    {
        std::cout.rdbuf(m_oldOut);
        std::cerr.rdbuf(m_oldErr);
    }
    std::string Out() const { return m_out.str(); }
    std::string Err() const { return m_err.str(); }

private:
    std::stringbuf m_out, m_err;
    OwnLinesBuffer m_outLines{-1, &m_out}, m_errLines{-1, &m_err};
    std::streambuf* m_oldOut;
    std::streambuf* m_oldErr;
};

// Threads write their lines through both streams at once, each line in
// pieces (std::cerr flushes after every piece, and flushes std::cout
// before it), a character cut between two pieces: every line comes out
// whole and escaped, once.
TEST(OwnLinesBufferTest, LinesOfManyThreadsComeOutWholeAndEscaped)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::string out, err;
    {
        OwnLinesInStandardStreams streams;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < kLines; ++i) {
                    std::ostream& stream = i % 2 ? std::cerr : std::cout;
                    stream << "thread " << t << " line " << i << " \x1b[2J " << "\xe2\x82" << "\xac" << '\n';
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        out = streams.Out();
        err = streams.Err();
    }
    const std::regex shown("thread ([0-9]+) line ([0-9]+) \\\\x1b\\[2J \xe2\x82\xac");
    std::set<std::tuple<bool, int, int>> seen;
    for (const bool isErr : {false, true}) {
        std::istringstream lines(isErr ? err : out);
        for (std::string line; std::getline(lines, line);) {
            std::smatch match;
            ASSERT_TRUE(std::regex_match(line, match, shown)) << line;
            const int number = std::stoi(match[2]);
            EXPECT_EQ(number % 2 == 1, isErr) << line;
            EXPECT_TRUE(seen.emplace(isErr, std::stoi(match[1]), number).second) << "twice: " << line;
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

// A thread that ends in the middle of a line loses none of it.
TEST(OwnLinesBufferTest, TheUnendedLineOfAThreadThatEndsComesOut)
{
    OwnLinesInStandardStreams streams;
    std::thread([] {
        std::cerr << "an unended line";
        std::cout << "an" << " unended" << " line";
    }).join();
    EXPECT_EQ(streams.Out(), "an unended line");
    EXPECT_EQ(streams.Err(), "an unended line");
}

}  // namespace
