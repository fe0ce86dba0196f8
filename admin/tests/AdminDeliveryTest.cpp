// From the administration program to the mail: a rule added and saved in the
// main window is applied by KvSmtpSvc to the next message it delivers, with
// nothing restarted in between.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "admin/AdminResourceIds.h"
#include "admin/CDlgMain.h"
#include "admin/tests/support/AdminFixture.h"
#include "admin/tests/support/AdminInstallation.h"
#include "admin/tests/support/MainWindowDriver.h"
#include "platform/win32/Module.h"

namespace {

// The folder of sample files, fixed when the test program is built.
const QString kSample = KV_SAMPLE_DIR;
// The arguments of one delivery: a sender with its directory name, one recipient, the local domain
// and the message file. The same list runs before and after the save, so only the saved rules
// differ between the two runs.
const std::vector<std::string> kDeliver = {
    "deliver",         "--sender=anna@example.com", "--sender-dn=CN=Anna Kowalska,OU=Users,DC=example,DC=com",
    "--recipient=bob@example.org", "--local-domain=example.com", "message.eml"};

using AdminDeliveryTest = AdminFixture;

// Creates the target's parent folders first, so the copy can succeed in a folder that does not
// exist yet. A failed ASSERT here returns only from this helper.
void CopyInto(const QString& source, const QString& target)
{
    QDir().mkpath(QFileInfo(target).path());
    ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
}

}  // namespace

TEST_F(AdminDeliveryTest, ARuleSavedByTheProgramIsAppliedToTheNextMessage)
{
    AdminInstallation installation;
    const QString folder = installation.FolderPath();
    for (const char* file : {"Templates/SamplePersonal.txt", "Templates/SamplePersonal.html", "Data/directory.ldif",
                             "message.eml"})
        CopyInto(kSample + "/" + file, folder + "/" + file);
    for (const char* file : {"reply_html.dat", "reply_text.dat", "reply_rtf.dat"})
        CopyInto(QString(KV_BIN_DIR "/Data/") + file, folder + "/Data/" + file);
    // The sink is registered before any delivery runs. A non-zero exit stops the test and prints
    // the error output.
    const auto registered = installation.Run({"register", "KvOrdzSink.so"});
    ASSERT_EQ(registered.exitCode, 0) << registered.err;
    // Runs one delivery and reads the single file it wrote under Output. It then removes that
    // folder, so the next delivery's file is again the only one there.
    const auto deliver = [&] {
        SmtpSvcTest::RunResult result = installation.Run(kDeliver);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::string delivered = SmtpSvcTest::ReadOnlyFile(installation.Path("Output"));
        QDir(folder + "/Output").removeRecursively();
        return delivered;
    };
    EXPECT_EQ(deliver().find("Sales Manager"), std::string::npos) << "the sample rules are all off";

    // The module folder points at the installation before the window is built, so the window reads
    // and writes the same settings that the delivery loads.
    Platform::SetModuleFolderForTests(installation.Folder());
    // The recorder plays the sheet for the add command, filling in the name and both template
    // paths.
    SheetRecorder sheet(m_dialogs);
    sheet.newName = "Signature";
    sheet.textTemplate = (installation.Path("Templates/SamplePersonal.txt")).c_str();
    sheet.htmlTemplate = (installation.Path("Templates/SamplePersonal.html")).c_str();
    CDlgMain window;
    window.show();
    ASSERT_TRUE(Trigger(window, ID_ADD_ALL_MESSAGES));
    ASSERT_TRUE(Trigger(window, ID_SAVE));
    // A cleared modified flag shows the settings file was written before the second delivery reads
    // it.
    ASSERT_FALSE(window.IsModified());

    const std::string delivered = deliver();
    EXPECT_NE(delivered.find("Anna Kowalska, Sales Manager"), std::string::npos) << delivered;
}
