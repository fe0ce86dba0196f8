// The rule wizard's last page in a wizard of its own, with the reply options
// dialog and the phrase dialogs it opens; finishing writes the page the way
// the rule sheet does.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "admin/settings/CDlgContentFilterCriteria.h"
#include "admin/settings/CDlgContentFiltering.h"
#include "admin/settings/CDlgReplyOptions.h"
#include "admin/settings/CPropPageAdvencedOptions.h"
#include "admin/settings/tests/SettingsTestSupport.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvPropSheet.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "rules/CRuleDescDisclaimer.h"

namespace {

using Page = CPropPageAdvencedOptions;
using Reply = CDlgReplyOptions;

// The four summaries the page can show; as the reply cases below trace, kSummary218 is below the
// reply and only when absent (a new rule's setting), kSummary219 below the reply always,
// kSummary220 at the end only when absent, kSummary221 at the end always.
const char* kSummary218 = "Wstaw stopkę bezpośrednio pod tekstem odpowiedzi, pod warunkiem, że stopka nie znajduje "
                          "się już w wiadomości.";
const char* kSummary219 = "Wstaw stopkę bezpośrednio pod tekstem odpowiedzi.";
const char* kSummary220 = "Wstaw stopkę na samym końcu wiadomości, pod warunkiem, że stopka nie znajduje się już w "
                          "wiadomości.";
const char* kSummary221 = "Wstaw stopkę na samym końcu wiadomości.";

// A wizard of this one page that, on Finish, has the page write the rule.
class OnePageWizard : public KvPropSheet {
public:
    // Wizard mode gives the sheet the Finish button that Press(ID_WIZFINISH) clicks.
    explicit OnePageWizard(CRuleDescBase* rule) : KvPropSheet(QString("Caption")), m_rule(rule)
    {
        SetWizardMode(true);
        AddPage(new Page(this, rule));
    }
    // Page 0 is the only page, and the constructor added it as a Page, so the cast holds.
    Page& ThePage() const { return *static_cast<Page*>(GetPage(0)); }
    void Press(int button) const { item<QPushButton>(button)->click(); }

    // Finishing has the page write the rule, and returning true lets the wizard close with
    // ID_WIZFINISH, which the finish test reads as its result.
    bool OnWizardFinish() override
    {
        Page* page = nullptr;
        // The constructor added exactly one page, so `page` is not checked for null.
        GetPage(page);
        page->SaveToRule(*m_rule);
        return true;
    }

private:
    // Not owned: the fixture's CRefCountPtr keeps the rule alive.
    CRuleDescBase* m_rule;
};

class AdvancedOptionsPageTest : public AdminFixture {
protected:
    OnePageWizard& Open()
    {
        // A new wizard replaces the last one, so each case of a table starts from a freshly built
        // page on the current m_rule.
        m_wizard = std::make_unique<OnePageWizard>(m_rule.Get());
        m_wizard->show();
        return *m_wizard;
    }
    Page& ThePage() const { return m_wizard->ThePage(); }
    QString Summary() const { return ThePage().item<QLabel>(Page::kReplySummary)->text(); }

    // Declared before m_wizard, so at teardown the wizard goes first and the rule outlives the
    // page that points at it.
    CRefCountPtr<CRuleDescDisclaimer> m_rule{new CRuleDescDisclaimer};
    std::unique_ptr<OnePageWizard> m_wizard;
};

}  // namespace

TEST_F(AdvancedOptionsPageTest, ThePageAndTheReplyDialogHaveTheirControlsAndTexts)
{
    Open();
    const Page& page = ThePage();
    EXPECT_EQ(page.HeaderTitle(), "Opcje zaawansowane");
    EXPECT_EQ(page.HeaderSubtitle(), U("Zdefiniuj zaawansowane opcje dotyczące wstawiania stopek w wiadomościach."));
    EXPECT_EQ(page.Caption(), U("Edycja reguły"));
    ExpectControls(page, {{Page::kReplyIcon, nullptr},
                          {Page::kReplyText, "Określ, w którym miejscu powinna być wstawiana stopka przy odpowiadaniu "
                                             "na wiadomości i przesyłaniu ich dalej."},
                          {Page::kConfigureReply, "&Konfiguruj..."},
                          {Page::kReplySummary, kSummary218},
                          {Page::kSuppressionIcon, nullptr},
                          {Page::kSuppression, "&Aktywuj wyłączanie stopek"},
                          {Page::kPhrasesText, "Zdefiniuj tekstowe frazy wyłączające stopki. Jeśli fraza zostanie "
                                               "napotkana w odpowiednim miejscu w wiadomości, stopka nie zostanie "
                                               "dodana."},
                          {Page::kConfigurePhrases, "K&onfiguruj..."},
                          {Page::kPhraseCountLabel, "Ilość zdefiniowanych fraz wyłączających:"},
                          {Page::kPhraseCount, "0"},
                          {Page::kStop, "Po przetworzeniu tej reguły nie przetwarzaj kolejnych &reguł"}});
    ExpectLabels(page, {"Odpowiadanie i przesyłanie dalej", "Wyłączanie stopek", "Przetwarzanie dalszych reguł",
                        "Wybrane opcje:", "-"});
    // Both icons are 48 by 48 pixels.
    for (int icon : {Page::kReplyIcon, Page::kSuppressionIcon})
        EXPECT_EQ(page.item<QLabel>(icon)->pixmap().size(), QSize(48, 48)) << icon;
    ExpectPicture(*m_wizard, "admin-advanced-options-page");

    // The reply dialog is checked on its own, on the same rule, without the page opening it.
    Reply reply(*m_rule);
    reply.show();
    EXPECT_EQ(reply.windowTitle(), U("Odpowiadanie i przesyłanie dalej"));
    ExpectControls(reply, {{Reply::kBelowReply, "&Wstaw stopkę bezpośrednio pod tekstem odpowiedzi"},
                           {Reply::kAtEnd, "W&staw stopkę na samym końcu wiadomości"},
                           {Reply::kOnlyWhenAbsent, "&Nie wstawiaj stopki, jeżeli już znajduje się w wiadomości"},
                           {Reply::kHelpLink, "Więcej..."},
                           {Reply::kBandFrame, nullptr},
                           {IDOK, "OK"},
                           {IDCANCEL, "Anuluj"}});
    const auto* link = reply.item<KvHyperLink>(Reply::kHelpLink);
    EXPECT_EQ(link->GetURL(), "https://www.example.com/help/reply-options/");
    EXPECT_EQ(link->toolTip(), U("Przeczytaj więcej na temat tych ustawień..."));
    ExpectPicture(reply, "admin-reply-options");
}

TEST_F(AdvancedOptionsPageTest, ANewRuleStopsTheSelectionAndItsPhraseControlsFollowTheSwitch)
{
    Open();
    Page& page = ThePage();
    // A new rule puts the footer below the reply only when absent, and its stop box is checked, so
    // no further rules are processed after it.
    EXPECT_EQ(Summary(), U(kSummary218));
    EXPECT_TRUE(page.item<QCheckBox>(Page::kStop)->isChecked());
    const int phraseControls[] = {Page::kSuppressionIcon, Page::kPhrasesText, Page::kConfigurePhrases,
                                  Page::kPhraseCountLabel, Page::kPhraseCount};
    for (int id : phraseControls)
        EXPECT_FALSE(page.item(id)->isEnabled()) << id;
    // The phrase controls follow the switch on the page alone, with no trip through the rule.
    page.item<QCheckBox>(Page::kSuppression)->click();
    for (int id : phraseControls)
        EXPECT_TRUE(page.item(id)->isEnabled()) << id << " at once";
    EXPECT_FALSE(m_rule->GetContentFilters()->IsEnabled()) << "only Finish writes the switch";
}

TEST_F(AdvancedOptionsPageTest, TheReplyDialogWritesTheRuleAtOnceAndTheSummaryFollows)
{
    struct Case {
        int position;  // the radio clicked, -1 none
        bool onlyWhenAbsent;
        bool confirmed;
        const char* summary;
        int storedPosition;
    };
    // In the last case the radio and box changes are cancelled, so the rule keeps position 0 and
    // only-when-absent 1 and the summary stays kSummary218.
    const Case cases[] = {
        {Reply::kAtEnd, false, true, kSummary221, 1},
        {Reply::kAtEnd, true, true, kSummary220, 1},
        {Reply::kBelowReply, false, true, kSummary219, 0},
        {Reply::kAtEnd, false, false, kSummary218, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        m_rule = new CRuleDescDisclaimer;
        Open();
        // Each modal the page runs is handed to this handler; it first checks that the dialog
        // opens on the rule's settings, then changes them.
        KvTestUi().modalHandler = [&](QDialog& dialog) {
            auto& reply = dynamic_cast<Reply&>(dialog);
            EXPECT_TRUE(reply.item<QRadioButton>(Reply::kBelowReply)->isChecked());
            EXPECT_TRUE(reply.item<QCheckBox>(Reply::kOnlyWhenAbsent)->isChecked());
            reply.item<QRadioButton>(c.position)->click();
            reply.item<QCheckBox>(Reply::kOnlyWhenAbsent)->setChecked(c.onlyWhenAbsent);
            reply.item<QPushButton>(c.confirmed ? IDOK : IDCANCEL)->click();
        };
        ThePage().item<QPushButton>(Page::kConfigureReply)->click();
        EXPECT_EQ(Summary(), U(c.summary));
        // The dialog has written the rule already, before any Finish, so the checks come straight
        // after the click.
        EXPECT_EQ(m_rule->GetReplyPosition(), c.storedPosition);
        // On Cancel the 1 stays whatever the box was set to.
        EXPECT_EQ(m_rule->GetOnlyWhenAbsent(), c.confirmed ? int(c.onlyWhenAbsent) : 1);
        // reject() ends the wizard without Finish, so SaveToRule is not called; the reply options
        // stay because the dialog wrote them earlier.
        m_wizard->reject();
        EXPECT_EQ(m_rule->GetReplyPosition(), c.storedPosition) << "cancelling the wizard keeps the reply options";
    }
}

TEST_F(AdvancedOptionsPageTest, AStoredPositionWithoutARadioIsStoredAsNoChoice)
{
    // 7 matches neither radio.
    m_rule->SetReplyPosition(7);
    Reply reply(*m_rule);
    reply.show();
    EXPECT_FALSE(reply.item<QRadioButton>(Reply::kBelowReply)->isChecked());
    EXPECT_FALSE(reply.item<QRadioButton>(Reply::kAtEnd)->isChecked());
    reply.item<QPushButton>(IDOK)->click();
    // SaveToRule is called by hand here, since no page ran the dialog.
    reply.SaveToRule(*m_rule);
    // With no radio checked the stored position becomes -1.
    EXPECT_EQ(m_rule->GetReplyPosition(), -1);
}

TEST_F(AdvancedOptionsPageTest, ThePhraseDialogGivesTheRuleItsPhrasesAndTheCountFollows)
{
    Open();
    // Both dialogs come through this one handler: the phrase list's OnAdd runs the phrase editor
    // modally, which is told apart by its type and given one phrase, and then the list is
    // confirmed.
    KvTestUi().modalHandler = [](QDialog& dialog) {
        if (auto* editor = dynamic_cast<CDlgContentFilterCriteria*>(&dialog)) {
            editor->item<QLineEdit>(CDlgContentFilterCriteria::kPhrase)->setText("Poufne");
            editor->item<QPushButton>(IDOK)->click();
            return;
        }
        auto& phrases = dynamic_cast<CDlgContentFiltering&>(dialog);
        phrases.OnAdd();
        phrases.item<QPushButton>(IDOK)->click();
    };
    // The configure button is enabled only once the switch is on; clicking it while disabled would
    // open nothing.
    ThePage().item<QCheckBox>(Page::kSuppression)->click();
    ThePage().item<QPushButton>(Page::kConfigurePhrases)->click();
    // The phrase reaches the rule on the list's OK, before any Finish.
    ASSERT_EQ(m_rule->GetContentFilters()->size(), 1u);
    EXPECT_EQ(m_rule->GetContentFilters()->front()->GetPhrase(), CStringA("Poufne"));
    EXPECT_EQ(ThePage().item<QLabel>(Page::kPhraseCount)->text(), "1");
}

TEST_F(AdvancedOptionsPageTest, FinishWritesTheStopAndSuppressionBoxesAndCancelDoesNot)
{
    struct Case {
        bool processFurther;  // stored before
        bool suppression;     // stored before
        bool clickBoth;
        int finish;  // ID_WIZFINISH or IDCANCEL
        bool processFurtherAfter;
        bool suppressionAfter;
    };
    // Traced: in the second case the stop box starts checked, the click clears it, and further
    // rules are processed; the suppression box goes from off to on. In the third both start the
    // other way and end false. The last clicks both but cancels, so the stored values stay.
    const Case cases[] = {
        {false, false, false, ID_WIZFINISH, false, false},
        {false, false, true, ID_WIZFINISH, true, true},
        {true, true, true, ID_WIZFINISH, false, false},
        {false, false, true, IDCANCEL, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.processFurther << c.suppression << c.clickBoth << c.finish);
        m_rule = new CRuleDescDisclaimer;
        m_rule->SetProcessFurtherRules(c.processFurther);
        m_rule->GetContentFilters()->SetEnabled(c.suppression);
        OnePageWizard& wizard = Open();
        // The stop box shows the negation of the process-further flag.
        EXPECT_EQ(ThePage().item<QCheckBox>(Page::kStop)->isChecked(), !c.processFurther);
        EXPECT_EQ(ThePage().item<QCheckBox>(Page::kSuppression)->isChecked(), c.suppression);
        if (c.clickBoth)
            for (int id : {Page::kStop, Page::kSuppression})
                ThePage().item<QCheckBox>(id)->click();
        if (c.finish == ID_WIZFINISH)
            wizard.Press(ID_WIZFINISH);
        else
            wizard.reject();
        // The wizard's result is the button that ended it, ID_WIZFINISH or IDCANCEL.
        EXPECT_EQ(wizard.result(), c.finish);
        EXPECT_EQ(m_rule->GetProcessFurtherRules(), c.processFurtherAfter);
        EXPECT_EQ(m_rule->GetContentFilters()->IsEnabled(), c.suppressionAfter);
    }
}
