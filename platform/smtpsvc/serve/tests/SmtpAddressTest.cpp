#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/smtpsvc/SmtpAddress.h"
#include "platform/smtpsvc/serve/fuzz/EnvelopeAddressFuzzEntry.h"

namespace {

// An address is kept only in a form that reads back the same at the next
// hop: every source route left out, and one that starts with "@" but is no
// route before a mailbox refused with a reason.
TEST(SmtpAddressTest, SourceRoutesAreLeftOutAndALeadingAtIsNoAddress)
{
    const struct {
        const char* text;
        const char* kept;  // nullptr: refused
    } cases[] = {
        {"<@a.example,@b.example:c@d.example>", "c@d.example"},
        {"<@a.example:c@d.example>", "c@d.example"},
        {"@a.example:c@d.example", "c@d.example"},
        {"<@a.example:@b.example:c@d.example>", nullptr},
        {"<@x>", nullptr},
        {"@x", nullptr},
        {"<@a.example:>", nullptr},
        {"<@a.example:@x>", nullptr},
        {"<\"@x\"@example.org>", "\"@x\"@example.org"},
    };
    for (const auto& c : cases) {
        SmtpSvc::SmtpPath path;
        std::string fault;
        EXPECT_EQ(SmtpSvc::ParseSmtpPath(c.text, path, &fault), c.kept != nullptr) << c.text;
        if (c.kept) {
            EXPECT_EQ(path.address, c.kept) << c.text;
        } else {
            EXPECT_NE(fault.find("must be a source route before a mailbox"), std::string::npos) << c.text;
        }
        std::string address;
        EXPECT_EQ(SmtpSvc::ParseEnvelopeAddress(c.text, false, address), c.kept != nullptr) << c.text;
    }
}

// Inputs the envelope address fuzzer keeps: what is kept reads back the same.
TEST(SmtpAddressTest, KeptFuzzInputs)
{
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KV_TEST_SOURCE_DIR) + "/data/fuzz-envelope-address")) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(EnvelopeAddressFuzz::WhatWeSendReadsBackAsWhatWeRead(
            reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            << entry.path();
    }
}

}  // namespace
