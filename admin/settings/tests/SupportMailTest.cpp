// Mail to support through a recording sendmail: the message as a receiving
// client reads it with GMime, the zip of the log folder's own files, and
// what a missing or failing program leaves behind.
#include <gtest/gtest.h>
#include <gmime/gmime.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <map>

#include "admin/settings/CDlgEmailToSupport.h"
#include "admin/settings/SupportMail.h"
#include "admin/settings/tests/SettingsTestSupport.h"
#include "base/KvFolders.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/registry/RegKey.h"
#include "processor/tests/support/MimeReader.h"
#include "rules/tests/support/ZipReader.h"

namespace {

using Support = CDlgEmailToSupport;
using Files = std::map<std::string, std::string>;  // name → content

// The address that Configure writes to the registry. The tests expect it in sendmail's arguments,
// in the To header, and in From as well, because the typed sender never reaches the From header.
const char* kAddress = "pomoc@support.example";

// The entries of a zip archive given as bytes; an archive without entries
// is its end record alone.
Files Unzip(const std::string& bytes, const QString& scratch)
{
    // ReadZip takes a path, so the bytes go through a scratch file first. A failed write returns a
    // marker entry, so that a comparison against an expected map, even an empty one, fails instead
    // of passing.
    QFile file(scratch);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        return {{"(not written)", ""}};
    file.close();
    Files entries;
    for (const TestSupport::ZipEntry& entry : TestSupport::ReadZip(scratch.toStdString()))
        entries[entry.name] = entry.content;
    // An empty entry list counts as a real empty archive only when the bytes are exactly the end
    // record alone. Otherwise "(not a zip)" comes back, so the empty-folder case cannot pass on
    // bytes that are not an archive.
    if (entries.empty() && bytes != std::string("PK\x05\x06") + std::string(18, '\0'))
        return {{"(not a zip)", ""}};
    return entries;
}

// A header of the message as GMime reads it (addresses as "a@b").
std::string Header(const std::string& message, const char* name)
{
    // Parses the whole message with GMime, the way a receiving client would. The result is empty
    // when parsing fails or the header is missing, so a check that expects an address then fails.
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(message.data(), message.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* parsed = g_mime_parser_construct_message(parser, nullptr);
    std::string value;
    if (parsed) {
        GMimeHeader* header = g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(parsed)), name);
        if (header)
            value = g_mime_header_get_value(header);
        g_object_unref(parsed);
    }
    // The parser and the stream are released after the message in every case, including when the
    // parse returned null.
    g_object_unref(parser);
    g_object_unref(stream);
    return value;
}

// SetUp points the machine registry at a file inside the test folder, so Configure's key and the
// dialog's settings both use that file; TearDown points it back at nothing before the base
// teardown runs.
class SupportMailTest : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, RegistryFile());
        QDir().mkpath(FolderPath("bin"));
        QDir().mkpath(FolderPath("Logs/old"));
        // Two files sit directly in Logs and one in a subfolder. The zip of "Logs" is expected to
        // hold only the first two.
        WriteFile("Logs/2024.01.02.txt", "pierwszy");
        WriteFile("Logs/dziennik-ł.txt", "drugi");
        WriteFile("Logs/old/2023.12.31.txt", "stary");
    }
    void TearDown() override
    {
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
        AdminFixture::TearDown();
    }

    std::string RegistryFile() const { return FolderPath("registry.reg").toStdString(); }
    void WriteFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(FolderPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The support settings: the address and a sendmail that records its
    // arguments and input beside itself and ends with `exitCode`.
    void Configure(int exitCode = 0, const QString& program = QString()) const
    {
        // The registry names `program` when it is given, but the recording script is still written
        // to bin/sendmail. A missing `program` therefore leaves the script unused.
        const QString sendmail = program.isEmpty() ? FolderPath("bin/sendmail") : program;
        WriteFile("bin/sendmail", QString("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat > \"$0.message\"\n"
                                          "exit %1\n")
                                      .arg(exitCode)
                                      .toUtf8());
        ::chmod(FolderPath("bin/sendmail").toStdString().c_str(), 0755);
        CRegKey key;
        // An ASSERT failure here returns from Configure only; the test goes on and fails at its
        // own checks.
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kSupportMailKey), ERROR_SUCCESS);
        key.SetStringValue("SupportAddress", kAddress);
        key.SetStringValue("SendmailProgram", sendmail.toStdString().c_str());
    }
    std::string Recorded(const char* what) const
    {
        return ReadBytes(FolderPath(QString("bin/sendmail.") + what).toStdString());
    }
    // The zip's name in the program's private temporary folder.
    static bool ZipIsLeft()
    {
        // The dialog builds the attachment under this name; every send, whether it succeeds or
        // fails, is expected to delete it afterwards.
        return QFile::exists(QString::fromStdString(GetTempFolder().Combine(kSupportAttachmentName).str()));
    }

    Support& Open(const QString& logs)
    {
        // Replacing m_dialog destroys the previous case's dialog, so each loop case starts with a
        // fresh dialog on its own log folder.
        m_dialog = std::make_unique<Support>(CStringA(logs.toStdString().c_str()));
        m_dialog->show();
        return *m_dialog;
    }
    void Send(const char* from, const char* note) const
    {
        // The sender and the note go in as UTF-8 through U, and then Send is clicked, just as a
        // user would do it.
        m_dialog->item<QLineEdit>(Support::kFrom)->setText(U(from));
        m_dialog->item<QPlainTextEdit>(Support::kNote)->setPlainText(U(note));
        m_dialog->item<QPushButton>(Support::kSend)->click();
    }

    std::unique_ptr<Support> m_dialog;
};

}  // namespace

TEST_F(SupportMailTest, TheDialogHasItsControlsAndTexts)
{
    Configure();
    Support& dialog = Open(FolderPath("Logs"));
    EXPECT_EQ(dialog.windowTitle(), U("Kontakt z działem pomocy technicznej"));
    ExpectControls(dialog, {{Support::kFrom, nullptr},
                            {Support::kTo, nullptr},
                            {Support::kSubject, nullptr},
                            {Support::kAttachment, nullptr},
                            {Support::kNote, nullptr},
                            {Support::kSend, "&Wyślij"},
                            {Support::kBandFrame, nullptr}});
    ExpectLabels(dialog, {"Od:", "Do:", "Temat:", "Załącznik:"});
    EXPECT_FALSE(dialog.item<QLineEdit>(Support::kFrom)->isReadOnly());
    // Only From is editable. To, Subject and Attachment are read-only and show the configured
    // address and the fixed subject and file name.
    const std::pair<int, const char*> shown[] = {{Support::kTo, kAddress},
                                                 {Support::kSubject, "Karvelo Ordanza 2003 log files"},
                                                 {Support::kAttachment, "Ordanza2003LogFiles.zip"}};
    for (const auto& [id, text] : shown) {
        EXPECT_TRUE(dialog.item<QLineEdit>(id)->isReadOnly()) << id;
        EXPECT_EQ(dialog.item<QLineEdit>(id)->text(), text) << id;
    }
    ExpectPicture(dialog, "admin-mail-to-support");
}

TEST_F(SupportMailTest, ASendHandsSendmailTheNoteAndTheLogFolderOwnFiles)
{
    struct Case {
        const char* logs;
        const char* from;
        const char* note;
        const char* text;  // as the client reads it
        Files zipped;
    };
    // The expected text starts with a "Sender: " line followed by the note. An empty sender still
    // leaves "Sender: \n", and an empty folder gives a zip with no entries.
    const Case cases[] = {
        {"Logs", "admin@example.com", "Dzień dobry,\nproszę o pomoc.",
         "Sender: admin@example.com\nDzień dobry,\nproszę o pomoc.",
         {{"2024.01.02.txt", "pierwszy"}, {"dziennik-ł.txt", "drugi"}}},
        {"Logs/empty", "", "", "Sender: \n", {}},
        // What the service user may put into its log folder: only its own
        // regular files go, never what a link or a hard link leads to, and
        // a FIFO is not waited on; a file past the size cap is left out.
        {"Logs/planted", "", "", "Sender: \n", {{"own.txt", "own"}}},
    };
    QDir().mkpath(FolderPath("Logs/empty"));
    QDir().mkpath(FolderPath("Logs/planted"));
    WriteFile("Logs/planted/own.txt", "own");
    // This file lies outside Logs and can be reached from the planted folder only through the two
    // links made below.
    WriteFile("root-only.txt", "root's");
    ASSERT_EQ(symlink(FolderPath("root-only.txt").toUtf8().constData(),
                      FolderPath("Logs/planted/linked.txt").toUtf8().constData()),
              0);
    // The hard link shares its inode with root-only.txt, so it looks like a regular file and is
    // expected to be left out of the zip.
    ASSERT_EQ(link(FolderPath("root-only.txt").toUtf8().constData(), FolderPath("Logs/planted/hard.txt").toUtf8().constData()),
              0);
    // Opening a FIFO for reading blocks until a writer comes; the send is expected to finish
    // without waiting on it.
    ASSERT_EQ(mkfifo(FolderPath("Logs/planted/fifo.txt").toUtf8().constData(), 0666), 0);
    // A sparse file past the cap: its size costs no disk, and is not sent.
    WriteFile("Logs/planted/huge.txt", "");
    // Extends the file to one byte past kLargestLogFile without writing any data.
    ASSERT_EQ(truncate(FolderPath("Logs/planted/huge.txt").toUtf8().constData(), kLargestLogFile + 1), 0);
    // One configuration serves all three cases; each send overwrites the recorded args and
    // message.
    Configure();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logs);
        Support& dialog = Open(FolderPath(c.logs));
        Send(c.from, c.note);
        // A successful send accepts the dialog and shows no message box.
        EXPECT_EQ(dialog.result(), IDOK);
        EXPECT_TRUE(KvTestUi().boxes.empty());
        EXPECT_EQ(Recorded("args"), std::string("-i\n--\n") + kAddress + "\n");

        const std::string message = Recorded("message");
        EXPECT_EQ(Header(message, "To"), kAddress);
        EXPECT_EQ(Header(message, "From"), kAddress) << "the typed sender goes into the text only";
        const ProcessorTest::MimeView view = ProcessorTest::ReadMime(message);
        EXPECT_EQ(view.subject, "Karvelo Ordanza 2003 log files");
        // One text part followed by the zip, inside a multipart/mixed message, in this order.
        EXPECT_EQ(view.mediaTypes, (std::vector<std::string>{"multipart/mixed", "text/plain", "application/zip"}));
        EXPECT_EQ(view.text, std::optional<std::string>(c.text));
        EXPECT_NE(message.find("charset=utf-8"), std::string::npos);
        ASSERT_EQ(view.attachments.size(), 1u);
        EXPECT_EQ(view.attachments[0].fileName, "Ordanza2003LogFiles.zip");
        EXPECT_EQ(Unzip(view.attachments[0].bytes, FolderPath("received.zip")), c.zipped);
        EXPECT_FALSE(ZipIsLeft());
    }
}

TEST_F(SupportMailTest, AMissingOrFailingSendmailKeepsTheDialogOpenAndLeavesNoZip)
{
    struct Case {
        int exitCode;
        const char* program;  // null: the recording one
        const char* box;      // a part of the box's text (UTF-8); null: no box
    };
    const Case cases[] = {
        {0, "/nonexistent/sendmail", "\"/nonexistent/sendmail\", przez który wiadomość trafia do systemu pocztowego"},
        {75, nullptr, "Nie wysłano wiadomości: "},
        {75, nullptr, "ended with exit code 75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        // The boxes are reset for each case, so the count below belongs to this case alone.
        KvTestUi().Reset();
        // The first case writes the recording script but points the registry at a path that does
        // not exist; the others run the script, which exits with 75.
        Configure(c.exitCode, c.program ? QString(c.program) : QString());
        Support& dialog = Open(FolderPath("Logs"));
        Send("admin@example.com", "");
        // A failure leaves the dialog open so the user can try again; it is not accepted.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(KvTestUi().boxes.size(), c.box ? 1u : 0u);
        if (c.box && !KvTestUi().boxes.empty()) {
            EXPECT_TRUE(KvTestUi().boxes[0].text.contains(QString::fromUtf8(c.box)))
                << KvTestUi().boxes[0].text.toStdString();
            // The error box shows only OK with the exclamation icon.
            EXPECT_EQ(KvTestUi().boxes[0].style, UINT(MB_OK | MB_ICONEXCLAMATION));
        }
        EXPECT_FALSE(ZipIsLeft());
    }
}

TEST_F(SupportMailTest, TheProgramIsTakenOnlyFromARegistryOthersCannotChange)
{
    // With no settings key yet, the defaults are read.
    EXPECT_EQ(SupportMailSettings::Read().address, "support@example.com");
    EXPECT_EQ(SupportMailSettings::Read().sendmail, "/usr/sbin/sendmail");
    Configure();
    EXPECT_EQ(SupportMailSettings::Read().sendmail, FolderPath("bin/sendmail").toStdString());
    ::chmod(RegistryFile().c_str(), 0666);
    const SupportMailSettings settings = SupportMailSettings::Read();
    EXPECT_EQ(settings.address, kAddress);
    EXPECT_EQ(settings.sendmail, "/usr/sbin/sendmail");
    EXPECT_NE(settings.warning.find("can be changed by other users"), std::string::npos) << settings.warning;
}
