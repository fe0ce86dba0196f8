// The two e-mail address dialogs: their controls and texts, what OK makes of
// a typed text, OK only with text, and Cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "admin/preview/tests/support/AdminTestSupport.h"
#include "admin/userfilters/CDlgRecipientsFilterSmtp.h"
#include "admin/userfilters/CDlgUserFilterSmtpAddress.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/testing/KvScreenshot.h"

namespace {

// Turns UTF-8 source literals holding Polish letters into QString, the form every comparison with
// widget text below uses.
QString U(const char* text) { return QString::fromUtf8(text); }

// Both dialogs must show this explanation. FindLabel compares it exactly, so any change in the
// shown text fails both rows of the first test.
const char* const kExplanation =
    "Wprowadź jeden lub wiele adresów SMTP rozdzielonych średnikami. Adresy mogą zawierać znak *, który oznacza "
    "dopasowanie dowolnego tekstu.";

// Searches every QLabel descendant, not only direct children, and returns the first whose text
// matches exactly, mnemonic "&" included. Returns nullptr when none matches, which callers check
// with EXPECT_TRUE or ASSERT_TRUE.
QLabel* FindLabel(const QWidget& window, const QString& text)
{
    for (QLabel* label : window.findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// Copies the filter's patterns into a vector, in stored order, so EXPECT_EQ can compare them with
// a braced list and print both sides on failure.
std::vector<CStringA> Patterns(const CUserFilterSmtpAddress& filter)
{
    return std::vector<CStringA>(filter.GetPatterns().begin(), filter.GetPatterns().end());
}

class AddressDialogsTest : public testing::Test {
protected:
    // Each test first switches to the program's resources, which supply the texts and sizes
    // checked below.
    void SetUp() override { AdminTest::UseProgramResources(); }
};

TEST_F(AddressDialogsTest, BothDialogsHaveTheirControlsAndTexts)
{
    // One row per dialog. Rows differ only in template id, caption, link id, Cancel text, presence
    // of the switch and screenshot name; every other expectation is shared.
    const struct {
        // A factory, so each row builds its own dialog inside the loop, owned through the common
        // base and handed a freshly allocated filter.
        std::function<std::unique_ptr<CDlgAddressPatterns>()> make;
        int templateId;
        const char* caption;
        int linkId;
        const char* cancel;
        bool hasSwitch;
        const char* picture;
    } windows[] = {
        {[] { return std::make_unique<CDlgUserFilterSmtpAddress>(new CUserFilterSmtpAddress); }, 142, "Adresy e-mail",
         1115, "Anuluj", true, "admin-email-filter"},
        {[] { return std::make_unique<CDlgRecipientsFilterSmtp>(new CUserFilterRecipientsSmtpAddress); }, 209,
         "Adres E-mail", 1116, "Cancel", false, "admin-recipient-email-filter"},
    };
    for (const auto& w : windows) {
        // Tags every failure in this pass with the row's caption, since both rows run the same
        // expectations.
        SCOPED_TRACE(w.caption);
        const std::unique_ptr<CDlgAddressPatterns> dialog = w.make();
        dialog->show();
        EXPECT_EQ(dialog->TemplateId(), w.templateId);
        EXPECT_EQ(dialog->windowTitle(), U(w.caption));
        // Sizes are in dialog units, converted by the dialog's own units(). Both dialogs are 262
        // wide; the one with the switch is 134 high against 100, 34 units more.
        EXPECT_EQ(dialog->size(), dialog->units().Size(262, w.hasSwitch ? 134 : 100));
        EXPECT_TRUE(FindLabel(*dialog, U(kExplanation)));
        auto* edit = dialog->item<QLineEdit>(1039);
        // ASSERT rather than EXPECT, because the edit is dereferenced for the buddy check and for
        // setText below.
        ASSERT_TRUE(edit);
        QLabel* label = FindLabel(*dialog, U("&Lista adresów:"));
        ASSERT_TRUE(label);
        // The label's buddy must be the edit, so the mnemonic in "&Lista adresów:" moves focus to
        // the address field.
        EXPECT_EQ(label->buddy(), edit);
        EXPECT_TRUE(FindLabel(*dialog, U("Przykład: jan.kowalski@example.com; *@example.org")));

        auto* link = dialog->item<KvHyperLink>(w.linkId);
        ASSERT_TRUE(link);
        // The Link() accessor must hand out the same control that the id lookup finds.
        EXPECT_EQ(link, dialog->Link());
        EXPECT_EQ(link->text(), U("Więcej o definiowaniu zakresu adresów"));
        EXPECT_EQ(link->GetURL(), KvString(214));
        EXPECT_EQ(link->toolTip(), U("Dowiedz się więcej na ten temat"));

        auto* check = dialog->item<QCheckBox>(1027);
        // The checkbox must exist exactly when the row says so: present in the sender dialog,
        // absent in the recipient one.
        EXPECT_EQ(check != nullptr, w.hasSwitch);
        if (check) {
            EXPECT_EQ(check->text(), U("&Przy dopasowywaniu reguły bierz pod uwagę tylko główny adres SMTP użytkownika "
                                       "w Active Directory, ignoruj dodatkowe adresy (tzw. adresy proxy)."));
        }
        EXPECT_EQ(dialog->item<QPushButton>(IDOK)->text(), "OK");
        // The Cancel text is per row, because the two dialogs' resources label that button
        // differently.
        EXPECT_EQ(dialog->item<QPushButton>(IDCANCEL)->text(), w.cancel);

        // Fills the field before the screenshot so the picture shows a sample list; KvIsBlank must
        // find the saved image not blank.
        edit->setText("jan.kowalski@example.com;*@example.org");
        EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(dialog.get(), w.picture)));
    }
}

// What OK stores for a typed text: runs of stars made one, then each word
// split at ";" kept when it is an address or holds a star (not after a
// leading "@"); any other word stands for a domain and gets a star.
TEST_F(AddressDialogsTest, OkTurnsTheTextIntoPatterns)
{
    const struct {
        const char* typed;
        std::vector<CStringA> patterns;
    } cases[] = {
        {" jan.kowalski@example.com ; example.com ; @example.com ",
         {"jan.kowalski@example.com", "*example.com", "*@example.com"}},
        {"***@example.com;a**b", {"*@example.com", "a*b"}},
        {"jan*", {"jan*"}},
        {"kowalski", {"*kowalski"}},
        {"@*.example.com", {"*@*.example.com"}},
        {" ; anna@corp.example ;; ", {"anna@corp.example"}},
        {";", {}},
        // A comma separates like ";": no "*" swallows the next address.
        {"anna@firma.pl,jan@firma.pl", {"anna@firma.pl", "jan@firma.pl"}},
        {"anna@firma.pl, firma.pl;jan@firma.pl", {"anna@firma.pl", "*firma.pl", "jan@firma.pl"}},
    };
    for (const auto& c : cases) {
        CRefCountPtr<CUserFilterSmtpAddress> filter(new CUserFilterSmtpAddress(CStringA("old@example.com"), true));
        CDlgUserFilterSmtpAddress dialog(filter);
        dialog.show();
        dialog.item<QLineEdit>(1039)->setText(c.typed);
        dialog.item<QPushButton>(IDOK)->click();
        // Even ";" ends with IDOK: it is not blank, so OK is enabled, though no pattern survives.
        EXPECT_EQ(dialog.result(), IDOK) << c.typed;
        EXPECT_EQ(Patterns(*filter), c.patterns) << c.typed;
    }

    // The recipient dialog stores the same way and keeps the main address.
    CRefCountPtr<CUserFilterRecipientsSmtpAddress> recipients(new CUserFilterRecipientsSmtpAddress);
    // The recipient filter starts with default contents. After OK it must hold only the two typed
    // patterns, "example.com" gaining a star and "**@corp.example" collapsing to one star.
    CDlgRecipientsFilterSmtp dialog(recipients);
    dialog.show();
    dialog.item<QLineEdit>(1039)->setText("example.com; **@corp.example");
    dialog.item<QPushButton>(IDOK)->click();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(Patterns(*recipients), std::vector<CStringA>({"*example.com", "*@corp.example"}));
    // The recipient dialog has no switch, yet its filter must report main-address-only after OK.
    EXPECT_TRUE(recipients->IsMainAddressOnly());
}

TEST_F(AddressDialogsTest, EditingShowsTheFilterAndOnlyOkChangesIt)
{
    // Each block builds a separate filter with two patterns and the switch off, so edits cancelled
    // in the first block cannot reach the second.
    const auto make = [] {
        CRefCountPtr<CUserFilterSmtpAddress> filter(new CUserFilterSmtpAddress(CAddressVector("a@b.pl;*@c.pl"), false));
        return filter;
    };
    {
        CRefCountPtr<CUserFilterSmtpAddress> filter = make();
        CDlgUserFilterSmtpAddress dialog(filter);
        dialog.show();
        // The field shows the stored patterns in order, joined by ";" without spaces.
        EXPECT_EQ(dialog.item<QLineEdit>(1039)->text(), "a@b.pl;*@c.pl");
        EXPECT_FALSE(dialog.item<QCheckBox>(1027)->isChecked());
        dialog.item<QLineEdit>(1039)->setText("x@y.pl");
        dialog.item<QCheckBox>(1027)->click();
        // Both the text and the checkbox were changed before Cancel; the filter must keep its
        // patterns and its switch value.
        dialog.item<QPushButton>(IDCANCEL)->click();
        EXPECT_EQ(dialog.result(), IDCANCEL);
        EXPECT_EQ(Patterns(*filter), std::vector<CStringA>({"a@b.pl", "*@c.pl"}));
        EXPECT_FALSE(filter->IsMainAddressOnly());
    }
    {
        CRefCountPtr<CUserFilterSmtpAddress> filter = make();
        CDlgUserFilterSmtpAddress dialog(filter);
        dialog.show();
        // The click lands 200 pixels into the checkbox, well right of its indicator, so the toggle
        // must come from a click on the label area.
        QTest::mouseClick(dialog.item<QCheckBox>(1027), Qt::LeftButton, {}, QPoint(200, 20));
        EXPECT_TRUE(dialog.item<QCheckBox>(1027)->isChecked()) << "a click on the wrapped text toggles it";
        dialog.item<QPushButton>(IDOK)->click();
        EXPECT_TRUE(filter->IsMainAddressOnly());
        EXPECT_EQ(Patterns(*filter), std::vector<CStringA>({"a@b.pl", "*@c.pl"}));
    }
}

TEST_F(AddressDialogsTest, OkNeedsMoreThanBlanks)
{
    CRefCountPtr<CUserFilterRecipientsSmtpAddress> filter(new CUserFilterRecipientsSmtpAddress);
    CDlgRecipientsFilterSmtp dialog(filter);
    dialog.show();
    auto* edit = dialog.item<QLineEdit>(1039);
    auto* ok = dialog.item<QPushButton>(IDOK);
    // A new recipient filter has no patterns, so the field opens empty and OK starts disabled.
    EXPECT_FALSE(ok->isEnabled()) << "a new filter has no text";
    for (const char* text : {"x", "   ", ";", ""}) {
        edit->setText(text);
        // The expectation trims the text the way the dialog decides: "   " trims to length 0 and
        // disables OK, while ";" keeps length 1 and enables it.
        EXPECT_EQ(ok->isEnabled(), CStringA(text).Trim().GetLength() > 0) << '"' << text << '"';
    }
    // Enter with the blank text does not end the dialog.
    edit->setFocus();
    // The field is empty after the last case, so OK is disabled and Return must not close the
    // dialog.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
}

}  // namespace
