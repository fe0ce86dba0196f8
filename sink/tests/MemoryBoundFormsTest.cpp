// Forms whose processing once held many times their bytes: a compressed RTF
// body that expands 8 times, a TNEF message with only a plain-text body in
// code page 1251, a TNEF property list of 8-byte properties, a header field
// folded into blank lines (CR LF and bare CR), a one-word Subject. The
// processing's peak heap is measured in-process (ProcessingMemoryEntry.h:
// the live heap counted through the sanitizer's allocation hooks, the bytes
// asked for), since a sanitizer build's resident memory is mostly its own
// shadow and quarantine; it must stay within a few bytes per message byte of
// any message's cost, a bound far below the 100 MiB a delivery may add, so
// that an 8-fold or 19-fold expansion shows at sizes a sanitizer build runs
// in seconds. Through "KvSmtpSvc deliver" and "serve" each form goes out
// footed, or unchanged with its reason in the log, and the next message is
// footed. The sizes of the benchmark (10 and 50 MB) are those of
// scripts/hostile-messages.py, measured by scripts/bench-delivery.sh.

#include <gtest/gtest.h>

#include <functional>

#include "processor/fuzz/ProcessingMemoryEntry.h"
#include "base/tests/support/HeapPeak.h"
#include "sink/tests/support/ExpandingForms.h"
#include "sink/tests/support/SampleInstallation.h"
#include "sink/tests/support/ServeEach.h"

namespace {

constexpr size_t kMB = 1000 * 1000;
constexpr size_t kKB = 1000;
const char kFooter[] = "Sales Manager";  // in the sample signature, not in the messages

struct Form {
    std::string what;  // also the message's Subject, by which it is found again
    std::string message;
    // What the log says when the form goes on unchanged: the MIME limits'
    // line, or the TNEF rewrite's own reason.
    std::string reason = "The message is left as it was: ";
};

// A field of blank lines costs a sanitizer build time out of proportion
// (GMime grows its buffer for one field read by read), so those forms are
// smaller; they held 15 to 28 bytes for each of theirs.
std::vector<Form> Forms()
{
    std::vector<Form> forms = {
        {"plain text of 1 MB", SinkTest::PlainTextMessage(kMB, "plain text of 1 MB")},
        {"compressed RTF expanding 8 times, 1 MB", {}},
        {"plain-text TNEF in code page 1251, 1 MB", {}},
        {"TNEF property list of 8-byte properties, 1 MB", {}},
        {"a field folded into blank lines, CR LF, 200 KB", {}},
        {"a field folded into blank lines, bare CR, 200 KB", {}},
    };
    forms[1].message = SinkTest::RtfExpandingMessage(kMB, forms[1].what);
    forms[1].reason = "The compressed RTF body goes on past the size its header declares.";
    forms[2].message = SinkTest::PlainTextTnefMessage1251(kMB, forms[2].what);
    forms[3].message = SinkTest::TnefPropertiesMessage(kMB, forms[3].what);
    forms[4].message = SinkTest::FoldedFieldMessage(200 * kKB, forms[4].what, "\r\n");
    forms[5].message = SinkTest::FoldedFieldMessage(200 * kKB, forms[5].what, "\r");
    return forms;
}

TEST(MemoryBoundFormsTest, EachFormsProcessingStaysWithinAFewBytesPerByte)
{
    if (!HeapPeak::Available())
        GTEST_SKIP() << "allocations are counted only in a sanitizer build";
    std::vector<Form> forms = Forms();
    forms.push_back({"a one-word Subject of 200 KB", SinkTest::OneWordSubjectMessage(200 * kKB)});
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        const ProcessingMemory::Measured measured = ProcessingMemory::Process(form.message);
        EXPECT_TRUE(measured.Within()) << measured.Describe() << "; "
                                       << static_cast<double>(measured.peak) / static_cast<double>(measured.input)
                                       << " bytes per byte\n" << measured.log.substr(0, 2000);
    }
}

// The form `sent` (found by its Subject) went out footed, or unchanged with
// a reason in `log`.
void ExpectFootedOrPassedOn(const Form& form, const std::string& sent, const std::string& log)
{
    if (sent == form.message) {
        EXPECT_NE(log.find(form.reason), std::string::npos) << log.substr(0, 2000);
    } else {
        EXPECT_TRUE(SinkTest::HasFooter(sent, kFooter)) << sent.substr(0, 2000);
    }
}

// Of `delivered`, the one whose header names `subject`, or the sample; it
// is taken from the list. Empty when there is none.
std::string Take(std::vector<std::string>& delivered, const std::function<bool(const std::string&)>& matches)
{
    for (auto it = delivered.begin(); it != delivered.end(); ++it) {
        if (matches(*it)) {
            std::string found = std::move(*it);
            delivered.erase(it);
            return found;
        }
    }
    return {};
}

bool HasSubject(const std::string& message, const std::string& subject)
{
    const size_t header = message.find("\r\n\r\n");
    const size_t at = message.find("Subject: " + subject + "\r\n");
    return at != std::string::npos && at < header;
}

bool IsTheFootedSample(const std::string& message)
{
    return HasSubject(message, "Our offer for the second quarter") && SinkTest::HasFooter(message, kFooter);
}

TEST(MemoryBoundFormsTest, DeliverFootsEachOrPassesItOnWithAReasonAndFootsTheNext)
{
    SinkTest::SampleInstallation installation;
    for (const Form& form : Forms()) {
        SCOPED_TRACE(form.what);
        const auto result = installation.DeliverThenTheSample(form.message);
        EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 2000);
        EXPECT_EQ(result.err.find("ended abnormally"), std::string::npos) << result.err.substr(0, 2000);
        std::vector<std::string> delivered = installation.TakeDelivered();
        ASSERT_EQ(delivered.size(), 2u);
        const std::string sent = Take(delivered, [&form](const std::string& m) { return HasSubject(m, form.what); });
        ExpectFootedOrPassedOn(form, sent, result.err);
        EXPECT_TRUE(IsTheFootedSample(delivered[0]));
    }
}

TEST(MemoryBoundFormsTest, ServeFootsEachOrPassesItOnWithAReasonAndFootsTheNext)
{
    SinkTest::SampleInstallation installation;
    const std::vector<Form> forms = Forms();
    const SinkTest::Served served = SinkTest::ServeEachThenTheSample(installation, forms);
    SinkTest::ExpectEndedCleanly(served);
    // A TNEF message goes on as a copy through the pickup folder, so the
    // next hop's order is not the order sent.
    std::vector<std::string> received;
    for (const auto& transaction : served.received)
        received.push_back(transaction.data);
    ASSERT_EQ(received.size(), 2 * forms.size());
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        const std::string sent = Take(received, [&form](const std::string& m) { return HasSubject(m, form.what); });
        ExpectFootedOrPassedOn(form, sent, served.service.err);
    }
    for (const std::string& next : received)
        EXPECT_TRUE(IsTheFootedSample(next)) << next.substr(0, 2000);
}

}  // namespace
