// Keys as a desktop user expects them in every window of the programs: Alt
// with a letter no control claims types nothing, and the window a dialog
// or message box came from has the keyboard again once it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>

#include "libraries/kvui/KvDialog.h"
#include "libraries/kvui/testing/KvMnemonicCheck.h"

namespace {

// Upper bound in milliseconds for each wait on the window system. A wait ends as soon as its
// condition holds.
constexpr int kWaitMs = 5000;

// Waits until the application's focus window is this widget's native window, so keys sent through
// the focus window reach it. Returns false if that does not happen within kWaitMs.
bool WaitForKeyboard(const QWidget& window)
{
    return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == window.windowHandle(); }, kWaitMs);
}

// Four editable fields of different kinds, a label whose mnemonic M leads to the line edit, and a
// button that claims D. Positions are in the coordinates of the template set by setTemplateSize.
class FieldsDialog : public KvDialog {
public:
    FieldsDialog() : KvDialog(100)
    {
        setTemplateSize(220, 120);
        line = place(new QLineEdit("Poznań", this), 1, 60, 10, 100, 12);
        auto* label = place(new QLabel("&Miasto:", this), 2, 10, 10, 40, 12);
        label->setBuddy(line);
        text = place(new QPlainTextEdit("anna@example.com", this), 3, 60, 26, 100, 30);
        number = place(new QSpinBox(this), 4, 60, 60, 40, 12);
        number->setValue(12);
        combo = place(new QComboBox(this), 5, 60, 76, 100, 12);
        combo->setEditable(true);
        combo->setEditText("Kadry");
        place(new QPushButton("&Dodaj", this), 6, 170, 10, 40, 14);
    }
    // Joins the four fields' texts with "|", so comparing two results catches a change in any one
    // field.
    QString Texts() const
    {
        return line->text() + "|" + text->toPlainText() + "|" + number->text() + "|" + combo->currentText();
    }

    QLineEdit* line;
    QPlainTextEdit* text;
    QSpinBox* number;
    QComboBox* combo;
};

TEST(DesktopKeysTest, AltWithALetterNoControlClaimsTypesNothing)
{
    FieldsDialog dialog;
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    const QString before = dialog.Texts();
    const QString free = KvUnclaimedLetters(&dialog);
    // Precondition: M and D must be claimed. Otherwise the Alt+M step below and the loop would
    // check the wrong thing.
    ASSERT_FALSE(free.contains('m') || free.contains('d'));
    // The spin box and the editable combo take keys in their inner line edits, so those line edits
    // are the widgets that get focus and keys.
    for (QWidget* field : std::initializer_list<QWidget*>{dialog.line, dialog.text, dialog.number->findChild<QLineEdit*>(),
                                                          dialog.combo->lineEdit()}) {
        field->setFocus();
        KvTypeUnclaimedAltKeys(field);
        // Alt with a digit is checked on top of the letters.
        QTest::keyClick(field, '7', Qt::AltModifier);
        EXPECT_EQ(dialog.Texts(), before) << field->metaObject()->className();
    }

    // A claimed key still does its work, and plain typing and AltGr read as
    // Ctrl+Alt still type.
    dialog.text->setFocus();
    // M belongs to the label, whose buddy is the line edit, so focus moves there and nothing is
    // typed.
    QTest::keyClick(dialog.text, Qt::Key_M, Qt::AltModifier);
    EXPECT_TRUE(dialog.line->hasFocus());
    dialog.line->setCursorPosition(dialog.line->text().size());
    QTest::keyClick(dialog.line, Qt::Key_X);
    // Ctrl+Alt that carries a text, the form AltGr arrives in, must type that text: "Poznań", then
    // x, then ą gives "Poznańxą".
    QTest::sendKeyEvent(QTest::Click, dialog.line, Qt::Key_A, QString::fromUtf8("ą"),
                        Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(dialog.line->text(), QString::fromUtf8("Poznańxą"));
}

// The window a box or dialog came from: its parent's window, or the window
// that had the keyboard when a parentless one opened.
TEST(DesktopKeysTest, TheWindowADialogCameFromHasTheKeyboardAfterIt)
{
    // Each case builds the window under test for the given owner. The parentless cases ignore the
    // owner, so the owner must get the keyboard back as the window that last had it.
    const struct {
        const char* name;
        std::function<std::unique_ptr<QWidget>(QWidget* owner)> make;
    } cases[] = {
        {"message box", [](QWidget* owner) {
             return std::make_unique<QMessageBox>(QMessageBox::Information, "Ordanza", "Brak nazwy.",
                                                  QMessageBox::Ok, owner);
         }},
        {"dialog", [](QWidget* owner) { return std::make_unique<KvDialog>(101, owner); }},
        {"dialog without parent", [](QWidget*) { return std::make_unique<KvDialog>(102); }},
        {"message box without parent", [](QWidget*) {
             return std::make_unique<QMessageBox>(QMessageBox::Warning, "Ordanza", "Uwaga.", QMessageBox::Ok);
         }},
    };
    FieldsDialog owner;
    owner.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Three rounds per case check that the keyboard comes back again after a window has
        // already been shown and hidden once.
        for (int round = 0; round < 3; ++round) {
            owner.activateWindow();
            ASSERT_TRUE(WaitForKeyboard(owner));
            owner.line->setFocus();
            // Made after focus is put on the line edit, so that edit is the one expected to hold
            // the keyboard afterwards.
            const std::unique_ptr<QWidget> box = c.make(&owner);
            box->show();
            box->activateWindow();
            ASSERT_TRUE(WaitForKeyboard(*box));
            box->hide();
            ASSERT_TRUE(WaitForKeyboard(owner));
            // Keys go to whichever window has the keyboard. "k" lands at the end of the line edit
            // only if both the window and the focus inside it came back.
            QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_End);
            QTest::keyClick(QGuiApplication::focusWindow(), 'k');
            EXPECT_TRUE(owner.line->text().endsWith('k'));
            owner.line->setText("Poznań");
        }
    }
}

}  // namespace
