#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/smtpsvc/MessageBytes.h"

namespace {

std::string RandomBytes(size_t size)
{
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// A message is read whole and held once: not in a buffer left at twice its
// size by growing, from a file as from a pipe.
TEST(MessageBytesTest, ReadsAFileOrAPipeWholeIntoOneBufferOfItsSize)
{
    for (const size_t size : {size_t(0), size_t(1), size_t(3) * 1024 * 1024 + 17}) {
        const std::string message = RandomBytes(size);

        const std::string path = std::filesystem::temp_directory_path() / ("kv-message-" + std::to_string(getpid()));
        std::ofstream(path, std::ios::binary) << message;
        const int file = open(path.c_str(), O_RDONLY);
        ASSERT_GE(file, 0);
        std::string fromFile;
        EXPECT_TRUE(SmtpSvc::ReadMessageBytes(file, fromFile));
        close(file);
        std::filesystem::remove(path);
        EXPECT_TRUE(fromFile == message) << size;
        EXPECT_LE(fromFile.capacity(), size + 16) << size;

        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::thread writer([&] {
            // Pieces of odd sizes, as a pipe hands them on.
            for (size_t at = 0; at < message.size();) {
                const size_t piece = std::min<size_t>(message.size() - at, 65536 + 13);
                const ssize_t n = write(ends[1], message.data() + at, piece);
                if (n <= 0)
                    break;
                at += static_cast<size_t>(n);
            }
            close(ends[1]);
        });
        std::string fromPipe;
        EXPECT_TRUE(SmtpSvc::ReadMessageBytes(ends[0], fromPipe));
        writer.join();
        close(ends[0]);
        EXPECT_TRUE(fromPipe == message) << size;
        EXPECT_LE(fromPipe.capacity(), std::max<size_t>(size, 64 * 1024) + 16) << size;
    }
}

}  // namespace
