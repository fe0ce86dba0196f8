// One language per window: the library's buttons and captions, the message
// boxes of the desktop and Qt's own dialogs follow the language of the
// program's pack (Polish for the administration program, English for the
// footer editor).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvDesktopUi.h"
#include "libraries/kvui/KvPropPage.h"
#include "libraries/kvui/KvPropSheet.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiTexts.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "libraries/kvui/testing/KvTestPrinters.h"

namespace {

class UiLanguageTest : public ::testing::Test {
protected:
    void SetUp() override { KvTestUi().Reset(); }
    void TearDown() override { KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot); }

    // The texts of the buttons of the desktop's real box for `style`; the
    // box is read and answered as soon as it shows. A box that does not show
    // within the time limit fails the test, and whatever modal window came
    // instead is closed, so the test never waits for ever.
    static QStringList DesktopBoxButtons(UINT style)
    {
        constexpr int kTimeLimitMs = 10000;
        QStringList texts;
        QElapsedTimer waited;
        waited.start();
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                look.stop();
                for (QAbstractButton* button : box->buttons())
                    texts << button->text();
                // In the order the style lays them out; compared as a set.
                texts.sort();
                box->buttons().back()->click();
            } else if (waited.elapsed() > kTimeLimitMs) {
                look.stop();
                ADD_FAILURE() << "no message box appeared within " << kTimeLimitMs << " ms";
                for (QWidget* window : QApplication::topLevelWidgets())
                    if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
                        dialog->reject();
            }
        });
        look.start();
        KvDesktopUi().MessageBox(nullptr, "?", "x", style);
        return texts;
    }

    // The texts of a property sheet's buttons.
    static QStringList SheetButtons(bool wizard)
    {
        KvPropSheet sheet(QString("x"));
        sheet.SetWizardMode(wizard);
        sheet.AddPage(new KvPropPage(&sheet, 0, QString("t"), QString("s")));
        sheet.show();
        QStringList texts;
        for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDOK, IDCANCEL})
            if (auto* button = KvFindControl<QPushButton>(&sheet, id))
                texts << button->text();
        return texts;
    }
};

}  // namespace

TEST_F(UiLanguageTest, TheEditorsBoxesAndSheetsAreEnglishThroughout)
{
    KvResourceStore::Instance().SetBuiltInRoot(kEditorPackRoot);
    EXPECT_EQ(KvUiLanguage(), "en");
    EXPECT_EQ(DesktopBoxButtons(MB_YESNOCANCEL | MB_ICONQUESTION), QStringList({"&No", "&Yes", "Cancel"}));
    EXPECT_EQ(DesktopBoxButtons(MB_OKCANCEL), QStringList({"Cancel", "OK"}));
    EXPECT_EQ(SheetButtons(false), QStringList({"OK", "Cancel"}));
    EXPECT_EQ(SheetButtons(true), QStringList({"< &Back", "&Next >", "Finish", "Cancel"}));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Find Directory"), "Find Directory") << "Qt's own, untranslated";

    MessageBoxA(nullptr, "Cannot write the file.", "Error", MB_OK | MB_ICONERROR);
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].caption, "Error");
}

TEST_F(UiLanguageTest, TheAdministrationProgramIsPolishThroughout)
{
    KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot);
    EXPECT_EQ(KvUiLanguage(), "pl");
    EXPECT_EQ(DesktopBoxButtons(MB_YESNOCANCEL | MB_ICONQUESTION), QStringList({"&Nie", "&Tak", "Anuluj"}));
    EXPECT_EQ(SheetButtons(false), QStringList({"OK", "Anuluj"}));
    EXPECT_EQ(SheetButtons(true), QStringList({"< &Wstecz", "&Dalej >", QString::fromUtf8("&Zakończ"), "Anuluj"}));

    // The base library's error boxes get the program's caption.
    MessageBoxA(nullptr, "Cannot write the file.", "Error", MB_OK | MB_ICONERROR);
    MessageBoxA(nullptr, "Text", "Karvelo Ordanza", MB_OK);
    ASSERT_EQ(KvTestUi().boxes.size(), 2u);
    EXPECT_EQ(KvTestUi().boxes[0].caption, QString::fromUtf8("Błąd"));
    EXPECT_EQ(KvTestUi().boxes[1].caption, "Karvelo Ordanza") << "other captions stay";

    // Qt's own dialogs speak Polish: the folder chooser as the desktop shows it.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Find Directory"), QString::fromUtf8("Znajdź katalog"));
    QFileDialog chooser(nullptr, QCoreApplication::translate("QFileDialog", "Find Directory"), "/tmp");
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.resize(640, 400);
    chooser.show();
    QStringList buttons;
    for (QPushButton* button : chooser.findChildren<QPushButton*>())
        if (button->isVisible())
            buttons << button->text();
    EXPECT_TRUE(buttons.contains("&Wybierz")) << buttons.join(", ").toStdString();
    EXPECT_TRUE(buttons.contains("Anuluj")) << buttons.join(", ").toStdString();
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&chooser, "kvui-folder-chooser-pl")));

    // Back to English when the editor's pack takes over.
    KvResourceStore::Instance().SetBuiltInRoot(kEditorPackRoot);
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Find Directory"), "Find Directory");
}
