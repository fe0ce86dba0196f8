/*
 * Shows a mail to support with an editable sender, a read-only address, subject and attachment
 * name, and a free note. The Send button runs SendLogsToSupport. It reads the fields, packs the
 * log folder into a zip in the temporary folder and checks that the configured sendmail program
 * can be run. It then builds the message around the zip's bytes and hands it to that program. Only
 * a successful hand-over closes the dialog with OK; each failure is shown or logged and leaves the
 * dialog open.
 */
#include "admin/settings/CDlgEmailToSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "admin/preview/DirectoryMail.h"
#include "admin/settings/SettingsControls.h"
#include "admin/settings/SupportMail.h"
#include "base/KvException.h"
#include "base/KvFolders.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiLog.h"
#include "libraries/kvui/KvUiServices.h"
#include "platform/win32/FileSystem.h"

namespace {

constexpr int kIdsBandTitle = 188;
constexpr int kIdsNotSent = 244;
constexpr int kIdsNoSendmail = 245;

// The wait cursor while the object lives.
class WaitCursor {
public:
    // Copying is deleted so that each override set here is restored exactly once, on every exit
    // path.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// A file removed when the object goes, whatever happened.
class RemovedFile {
public:
    // Any file already at the path is removed first, so the zip is made anew; the result of
    // std::remove is not checked, so a missing file is no error.
    explicit RemovedFile(std::string osPath) : m_osPath(std::move(osPath)) { std::remove(m_osPath.c_str()); }
    ~RemovedFile() { std::remove(m_osPath.c_str()); }
    RemovedFile(const RemovedFile&) = delete;
    RemovedFile& operator=(const RemovedFile&) = delete;
    const std::string& Path() const { return m_osPath; }

private:
    std::string m_osPath;
};

std::string ReadBytes(const std::string& osPath)
{
    std::ifstream in(osPath, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

CDlgEmailToSupport::CDlgEmailToSupport(const CStringA& logsFolder, QWidget* parent)
    : KvBandDialog(kTemplateId, parent),
      m_logsFolder(logsFolder),
      m_from(QStringFromAnsi(GetCurrentUserMailAddress()))
{
    const auto text = [](int id) { return TemplateText(kTemplateId, id); };
    setWindowTitle(text(0));
    setTemplateSize(320, 230);
    place(new QWidget(this), kBandFrame, 0, 0, 320, 62)->hide();
    int top = 68;
    // The four fields sit 17 units apart, at 68, 85, 102 and 119; top ends at 136 and the note is
    // placed just below it.
    for (int id : {kFrom, kTo, kSubject, kAttachment}) {
        auto* edit = place(new QLineEdit(this), id, 50, top, 263, 13);
        edit->setReadOnly(id != kFrom);
        place(AddBuddyLabel(this, text(-id), edit), -1, 7, top + 2, 40, 8);
        top += 17;
    }
    place(new QPlainTextEdit(this), kNote, 7, top + 2, 306, 66);
    auto* send = place(NewPushButton(text(kSend), this), kSend, 258, 209, 55, 14);
    connectGuarded(send, &QPushButton::clicked, [this](bool) { SendLogsToSupport(); });
}

void CDlgEmailToSupport::onInitDialog()
{
    initBand(kBandFrame, KvString(kIdsBandTitle));
    // m_to and m_subject are set before the base call so the exchange can show them; the
    // attachment name is not exchanged and goes straight to its control.
    m_to = QString::fromStdString(SupportMailSettings::Read().address);
    m_subject = QString::fromLatin1(kSupportSubject);
    item<QLineEdit>(kAttachment)->setText(QString::fromLatin1(kSupportAttachmentName));
    KvBandDialog::onInitDialog();
}

void CDlgEmailToSupport::exchangeFields(KvDataExchange& dx)
{
    DdxText(dx, kFrom, m_from);
    DdxText(dx, kTo, m_to);
    DdxText(dx, kSubject, m_subject);
    DdxText(dx, kNote, m_note);
}

void CDlgEmailToSupport::SendLogsToSupport()
{
    readFields();
    // Declared outside the try, so the wait cursor stays on while the catch handlers show their
    // box or write to the log.
    const WaitCursor wait;
    try {
        const SupportMailSettings settings = SupportMailSettings::Read();
        // A settings warning is only logged; sending goes on.
        if (!settings.warning.empty())
            KvUiLogError(QString::fromStdString(settings.warning));
        // The program's temporary folder is its own (mode 0700), so the zip's
        // fixed name cannot be taken over by anyone else.
        const CStringA zipPath = GetTempFolder().Combine(kSupportAttachmentName);
        // Leaving the try by any return or exception removes the zip.
        const RemovedFile zip(Platform::ToOsPath(zipPath.view()));
        // Each file that could not be packed is logged, and the remaining files are still sent.
        for (const std::string& skipped : PackLogFiles(m_logsFolder, zipPath))
            KvUiLogError(QString("A log file is not sent: %1").arg(QString::fromStdString(skipped)));

        // Checked before the message is built, so a program that is missing or cannot be run fails
        // without reading the zip.
        if (::access(settings.sendmail.c_str(), X_OK) != 0) {
            const QString program = QString::fromStdString(settings.sendmail);
            KvUiLogError(QString("The log files were not sent: the mail system's program \"%1\" cannot be run.")
                             .arg(program));
            KvMessageBox(KvString(kIdsNoSendmail).arg(program), MB_OK | MB_ICONEXCLAMATION, QString(), this);
            return;
        }
        const std::string message = BuildSupportMessage(settings.address, m_from.toStdString(), m_note.toStdString(),
                                                        ReadBytes(zip.Path()));
        std::string error;
        if (!SubmitToSendmail(settings.sendmail, settings.address, message, error)) {
            KvMessageBox(KvString(kIdsNotSent).arg(QString::fromStdString(error)), MB_OK | MB_ICONEXCLAMATION,
                         QString(), this);
            return;
        }
        // Reached only after the mail program accepted the message.
        done(IDOK);
    } catch (const Error::KvException& e) {
        e.ShowExceptionBox(MB_TOPMOST | MB_SETFOREGROUND | MB_ICONERROR);
    } catch (...) {
        KvUiLogError("The log files were not sent: an unknown error.");
    }
}
