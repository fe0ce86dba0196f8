// The selection areas of the sender and recipient pages with the filter
// creator and editor behind them: the kinds each Add menu offers, the
// window each kind opens, removing and its reselection, double clicks,
// kinds that may appear once, the messages of Next, picks of several
// directory objects, and a directory that cannot be reached.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "admin/preview/tests/support/AdminTestSupport.h"
#include "admin/rulesheet/CDlgUsersSelectionArea.h"
#include "admin/rulesheet/CPropPageSelectUsers.h"
#include "admin/rulesheet/UserFilterDispatch.h"
#include "admin/rulesheet/tests/RuleSheetTestSupport.h"
#include "admin/userfilters/CDlgContainerPicker.h"
#include "admin/userfilters/CDlgObjectPicker.h"
#include "admin/userfilters/CDlgRecipientsFilterSmtp.h"
#include "admin/userfilters/CDlgUserFilterAdProperty.h"
#include "admin/userfilters/CDlgUserFilterSmtpAddress.h"
#include "admin/userfilters/tests/PickerTestSupport.h"
#include "libraries/kvui/KvListCtrl.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "rules/CUserFilterExternalUser.h"
#include "rules/CUserFilterInternalUser.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"
#include "rules/CUserFilterSmtpAddress.h"
#include "rules/ad/CUserFilterAdGroup.h"
#include "rules/ad/CUserFilterAdProperty.h"
#include "rules/ad/CUserFilterAdUser.h"
#include "rules/ad/CUserFilterOrganizationalUnit.h"

namespace {

using Area = CDlgUsersSelectionArea;

// Opens the wizard on a user page and drives its selection areas through menus, dialogs and mouse
// clicks that KvTestUi answers and records.
class SelectionAreaTest : public RuleSheetTest {
protected:
    void TearDown() override
    {
        // Handlers often capture a test's locals by reference, so clearing the handler keeps it
        // from answering dialogs after those locals are gone.
        KvTestUi().modalHandler = nullptr;
        RuleSheetTest::TearDown();
    }

    // The wizard on the senders (page 1) or recipients (page 2) page.
    CPropPageSelectUsers& OpenPage(int index)
    {
        Open();
        GoToPage(index);
        // Reset after navigating so the menus, boxes and dialogs recorded on the way to the page
        // don't count in the test's expectations; the cast holds only on pages 1 and 2.
        KvTestUi().Reset();
        return static_cast<CPropPageSelectUsers&>(*Sheet().GetActivePage());
    }
    // Add with the menu answered by `command`.
    static void Add(Area& area, int command)
    {
        // The queued answer picks `command` from the popup menu the Add button shows; 0 answers as
        // a dismissed menu, which the first menu test relies on.
        KvTestUi().menuAnswers = {command};
        area.item<QPushButton>(Area::kAdd)->click();
    }
    static void Click(Area& area, int button) { area.item<QPushButton>(button)->click(); }
    static void DoubleClick(Area& area, int row)
    {
        KvListCtrl* list = area.List();
        // A negative row aims at 5 pixels in and 3 up from the viewport's bottom-left, empty space
        // below the rows as long as they don't fill the list; otherwise the centre of that row's
        // rectangle.
        const QPoint at = row < 0 ? QPoint(5, list->viewport()->height() - 3)
                                  : list->visualItemRect(list->topLevelItem(row)).center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // Reads the area's own filter list at `row`; the size_t cast needs a non-negative row.
    static IUserFilter* FilterOf(const Area& area, int row) { return area.GetFilters()[static_cast<size_t>(row)].Get(); }
};

// Answers each address dialog with `text` and remembers its template.
std::function<void(QDialog&)> AnswerAddresses(const char* text, std::vector<int>& templates)
{
    // `templates` is captured by reference, so it must outlive every dialog the handler answers;
    // the dynamic_cast throws std::bad_cast if another kind of dialog opens, which fails the test.
    return [text, &templates](QDialog& dialog) {
        auto& addresses = dynamic_cast<CDlgAddressPatterns&>(dialog);
        // The template id tells which address dialog opened: 142 on the senders page and 209 on
        // the recipients page in the tests below.
        templates.push_back(addresses.TemplateId());
        addresses.item<QLineEdit>(CDlgAddressPatterns::kAddresses)->setText(text);
        addresses.item<QPushButton>(IDOK)->click();
    };
}

}  // namespace

// Both address kinds share image 0, each directory and user kind has its own image, and a null
// filter gives -1; the trace prints the type id, or 0 for null.
TEST(UserFilterDispatchTest, EachKindReachesItsOwnVisitAndImage)
{
    struct Case {
        CRefCountPtr<IUserFilter> filter;
        int image;
    };
    const Case cases[] = {
        {new CUserFilterRecipientsSmtpAddress, 0}, {new CUserFilterSmtpAddress, 0},
        {new CUserFilterOrganizationalUnit, 1},    {new CUserFilterAdUser, 2},
        {new CUserFilterAdGroup, 3},               {new CUserFilterAdProperty, 4},
        {new CUserFilterExternalUser, 5},          {new CUserFilterInternalUser, 6},
        {nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserFilterImage(c.filter.Get()), c.image) << (c.filter ? c.filter->GetTypeId() : 0);

    // The recipient kind is asked before the e-mail kind it derives from.
    struct Recorder : CUserFilterImageIndex {
        void Visit(CUserFilterRecipientsSmtpAddress&) override { visits.push_back("recipients"); }
        void Visit(CUserFilterSmtpAddress&) override { visits.push_back("e-mail"); }
        std::vector<std::string> visits;
    } recorder;
    CUserFilterRecipientsSmtpAddress recipients;
    // Dispatching a recipients filter must call only its own Visit; reaching the e-mail overload
    // as well would record a second entry.
    DispatchUserFilter(&recipients, recorder);
    EXPECT_EQ(recorder.visits, std::vector<std::string>{"recipients"});
}

// On each page both areas are opened with a dismissed menu; the senders page must offer every kind
// but the last two, internal and external users, and the recipients page all seven.
TEST_F(SelectionAreaTest, TheAddMenusOfferTheKindsOfTheirPage)
{
    const std::vector<std::pair<int, QString>> all = {
        {Area::kCmdEmail, "E-mail"},
        {Area::kCmdOrganizationalUnit, "Jednostka organizacyjna"},
        {Area::kCmdAdUser, U("Użytkownik Active Directory")},
        {Area::kCmdAdGroup, "Grupa Active Directory"},
        {Area::kCmdAdProperty, U("Filtr pól Active Directory")},
        {Area::kCmdExternalUsers, U("Użytkownicy zewnętrzni")},
        {Area::kCmdInternalUsers, U("Użytkownicy wewnętrzni")},
    };
    for (int index : {1, 2}) {
        SCOPED_TRACE(index);
        CPropPageSelectUsers& page = OpenPage(index);
        for (Area* area : {page.AcceptedArea(), page.ExceptionsArea()}) {
            Add(*area, 0);
            const auto* add = area->item<QPushButton>(Area::kAdd);
            // mapToGlobal of (width, 0) is the Add button's top-right corner in screen
            // coordinates, where the menu must appear.
            EXPECT_EQ(KvTestUi().menuPositions.back(), add->mapToGlobal(QPoint(add->width(), 0)));
        }
        // Two menus per page, one for each area, since OpenPage resets the recorded UI every time.
        ASSERT_EQ(KvTestUi().menuItems.size(), 2u);
        const auto expected = index == 2 ? all : std::vector<std::pair<int, QString>>(all.begin(), all.end() - 2);
        for (const auto& offered : KvTestUi().menuItems)
            EXPECT_EQ(offered, expected);
        EXPECT_TRUE(RowTexts(*page.AcceptedArea()).isEmpty()) << "a dismissed menu adds nothing";
    }
}

// The same E-mail command makes a sender filter on page 1 and a recipient filter on page 2, each
// in the dialog with its own template.
TEST_F(SelectionAreaTest, EmailMakesTheKindOfItsPageInItsOwnDialog)
{
    struct Case {
        int page;
        int templateId;
        int typeId;
    };
    for (const Case& c : {Case{1, 142, kUserFilterSmtpAddress}, Case{2, 209, kUserFilterRecipientsSmtpAddress}}) {
        SCOPED_TRACE(c.templateId);
        CPropPageSelectUsers& page = OpenPage(c.page);
        std::vector<int> templates;
        KvTestUi().modalHandler = AnswerAddresses("*@example.com; anna@example.org", templates);
        Add(*page.AcceptedArea(), Area::kCmdEmail);
        EXPECT_EQ(templates, std::vector<int>{c.templateId});
        // The typed list is stored without the space after the semicolon.
        ASSERT_EQ(RowTexts(*page.AcceptedArea()), QStringList{"*@example.com;anna@example.org"});
        EXPECT_EQ(FilterOf(*page.AcceptedArea(), 0)->GetTypeId(), c.typeId);
        // The new row is selected and carries an icon.
        EXPECT_EQ(SelectedRowOf(*page.AcceptedArea()), 0);
        EXPECT_EQ(page.AcceptedArea()->List()->topLevelItem(0)->icon(0).isNull(), false);

        // Cancelled: nothing added.
        KvTestUi().modalHandler = [](QDialog& dialog) { dialog.reject(); };
        // A rejected dialog leaves only the row added before.
        Add(*page.AcceptedArea(), Area::kCmdEmail);
        EXPECT_EQ(RowTexts(*page.AcceptedArea()).size(), 1);
    }
}

// With 5 rows, removing row 3 selects row 1 (3 minus 2); removing row 1 or 0 clamps to row 0;
// removing the only row leaves no selection, and Remove and Edit turn off.
TEST_F(SelectionAreaTest, RemovingSelectsTheRowTwoAbove)
{
    struct Case {
        int rows;
        int removed;
        int selected;  // -1: none
    };
    for (const Case& c : {Case{5, 3, 1}, Case{5, 1, 0}, Case{5, 0, 0}, Case{1, 0, -1}}) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, removing " << c.removed);
        CUserFiltersCollection senders;
        for (int i = 0; i < c.rows; ++i)
            senders.Add(new CUserFilterSmtpAddress(CStringA(std::to_string(i).c_str()), true));
        // A fresh rule per case keeps earlier cases' filters out; OpenPage replaces the previous
        // wizard.
        m_rule = new CRuleDescDisclaimer;
        m_rule->SetAcceptedSenders(senders);
        Area& area = *OpenPage(1).AcceptedArea();
        EXPECT_EQ(SelectedRowOf(area), 0) << "the first row is selected when the page opens";
        area.List()->setCurrentItem(area.List()->topLevelItem(c.removed));
        Click(area, Area::kRemove);
        EXPECT_EQ(area.GetFilters().size(), size_t(c.rows - 1));
        EXPECT_FALSE(RowTexts(area).contains(QString::number(c.removed)));
        EXPECT_EQ(SelectedRowOf(area), c.selected);
        EXPECT_EQ(area.item(Area::kRemove)->isEnabled(), c.selected >= 0);
        EXPECT_EQ(area.item(Area::kEdit)->isEnabled(), c.selected >= 0);
    }
}

// Internal and external users may each appear once: the repeated Add shows one OK box naming the
// kind and adds no row, while the selection stays on the last added row.
TEST_F(SelectionAreaTest, InternalAndExternalUsersComeOnceAndCannotBeEdited)
{
    Area& area = *OpenPage(2).AcceptedArea();
    Add(area, Area::kCmdInternalUsers);
    Add(area, Area::kCmdExternalUsers);
    Add(area, Area::kCmdInternalUsers);
    EXPECT_EQ(RowTexts(area), QStringList({U("Użytkownicy wewnętrzni"), U("Użytkownicy zewnętrzni")}));
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text, U("Element 'Użytkownicy wewnętrzni' może wystąpić tylko raz."));
    EXPECT_EQ(KvTestUi().boxes[0].style, UINT(MB_OK));
    EXPECT_EQ(SelectedRowOf(area), 1) << "the new row";
    EXPECT_FALSE(area.item(Area::kEdit)->isEnabled());
    EXPECT_TRUE(area.item(Area::kRemove)->isEnabled());

    // A double click on such a row opens nothing; on empty space the Add menu.
    DoubleClick(area, 0);
    // No dialog opens on a double click on such a row, and the menu count stays at three, one for
    // each Add.
    EXPECT_TRUE(KvTestUi().dialogs.empty());
    EXPECT_EQ(KvTestUi().menuPositions.size(), 3u);
    // A double click below the rows opens the Add menu, the fourth one recorded.
    DoubleClick(area, -1);
    EXPECT_EQ(KvTestUi().menuPositions.size(), 4u);

    // Shown again, the rows show the filters' own descriptions.
    Press(ID_WIZNEXT);
    Press(ID_WIZBACK);
    m_rule->SetAcceptedRecipients(ThePage<CPropPageSelectRecipients>().Accepted());
    m_sheet.reset();
    Open();
    GoToPage(2);
    EXPECT_EQ(RowTexts(*ThePage<CPropPageSelectRecipients>().AcceptedArea()),
              QStringList({"Internal users", "External users"}));
}

// A cancelled edit leaves the area's filter text and flag as they were, an OK after a double click
// changes the row, and the rule's own filter keeps its first text.
TEST_F(SelectionAreaTest, EditingChangesTheFilterOnlyOnOk)
{
    CRefCountPtr<CUserFilterSmtpAddress> filter(new CUserFilterSmtpAddress("*@example.com", false));
    m_rule->SetAcceptedSenders(Filters({filter.Get()}));
    Area& area = *OpenPage(1).AcceptedArea();
    auto* copy = dynamic_cast<CUserFilterSmtpAddress*>(FilterOf(area, 0));
    ASSERT_NE(copy, nullptr);

    // findChild takes the first line edit of the dialog; reject then throws the change away.
    KvTestUi().modalHandler = [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>()->setText("*@changed.example");
        dialog.reject();
    };
    Click(area, Area::kEdit);
    EXPECT_EQ(copy->GetDescription(), "*@example.com");
    EXPECT_FALSE(copy->IsMainAddressOnly());

    std::vector<int> templates;
    KvTestUi().modalHandler = AnswerAddresses("*@changed.example", templates);
    DoubleClick(area, 0);
    // A double click on a filled row opens its editor with the senders template.
    EXPECT_EQ(templates, std::vector<int>{142});
    EXPECT_EQ(RowTexts(area), QStringList{"*@changed.example"});
    EXPECT_EQ(filter->GetDescription(), "*@example.com") << "the page edits a copy of the rule's filter";
}

// Next with no accepted rows shows one OK information box saying the rule applies to everybody on
// that page, naming exceptions when an exception row exists, and still moves on one page.
TEST_F(SelectionAreaTest, NextTellsWhenTheRuleAppliesToEverybody)
{
    struct Case {
        int page;
        bool exceptions;
        const char* message;
    };
    const Case cases[] = {
        {1, false, "Reguła zostanie zastosowana dla wszystkich nadawców."},
        {1, true, "Reguła zostanie zastosowana dla wszystkich nadawców poza zdefiniowanymi wyjątkami."},
        {2, false, "Reguła zostanie zastosowana dla wszystkich odbiorców."},
        {2, true, "Reguła zostanie zastosowana dla wszystkich odbiorców poza zdefiniowanymi wyjątkami."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        m_rule = new CRuleDescDisclaimer;
        CPropPageSelectUsers& page = OpenPage(c.page);
        std::vector<int> templates;
        // The handler answers an address dialog only in the cases that add an exception.
        KvTestUi().modalHandler = AnswerAddresses("szef@example.com", templates);
        if (c.exceptions)
            Add(*page.ExceptionsArea(), Area::kCmdEmail);
        // Boxes raised while adding are cleared so only the box shown by Next is counted.
        KvTestUi().boxes.clear();
        Press(ID_WIZNEXT);
        EXPECT_EQ(Sheet().GetActiveIndex(), c.page + 1) << "the page goes on";
        ASSERT_EQ(KvTestUi().boxes.size(), 1u);
        EXPECT_EQ(KvTestUi().boxes[0].text, U(c.message));
        EXPECT_EQ(KvTestUi().boxes[0].style, UINT(MB_OK | MB_ICONINFORMATION));
    }
}

// Picked directory users become one row each, ordered by name whatever order they were clicked in;
// an empty pick or a cancel adds no row; users and groups get different captions, and editing a
// user picks a single object.
TEST_F(SelectionAreaTest, DirectoryPicksAddOneRowPerObjectInThePickersOrder)
{
    // The test directory lives for the whole test and backs every picker opened below.
    AdminTest::LdifTestDirectory directory;
    CPropPageSelectUsers& page = OpenPage(1);
    Area& area = *page.AcceptedArea();
    std::vector<QString> captions;
    QStringList chosen = {"Ewa Kowal", "Anna Nowak", U("Łukasz Wójcik")};
    bool confirm = true;
    // Captured by reference, so changing `chosen` and `confirm` further down changes how the next
    // pickers are answered.
    KvTestUi().modalHandler = [&](QDialog& dialog) {
        captions.push_back(dialog.windowTitle());
        if (confirm)
            PickObjects(dialog, "", chosen);
        else
            dialog.reject();
    };
    Add(area, Area::kCmdAdUser);
    EXPECT_EQ(RowTexts(area), QStringList({"corp.example/Users/Anna Nowak", "corp.example/Users/Ewa Kowal",
                                           U("corp.example/Users/Łukasz Wójcik")}))
        << "the picker lists and returns by name";
    EXPECT_EQ(SelectedRowOf(area), 0);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(FilterOf(area, row)->GetTypeId(), kUserFilterAdUser);

    // An empty pick confirmed with OK, then a cancelled group picker: both must leave the three
    // rows.
    chosen = {};
    Add(area, Area::kCmdAdUser);
    confirm = false;
    Add(area, Area::kCmdAdGroup);
    EXPECT_EQ(RowTexts(area).size(), 3) << "nothing chosen, or cancelled: no row";

    confirm = true;
    chosen = {"Projekt Alfa"};
    Add(area, Area::kCmdAdGroup);
    EXPECT_EQ(RowTexts(area).back(), "corp.example/Groups/Projekt Alfa");
    EXPECT_EQ(FilterOf(area, 3)->GetTypeId(), kUserFilterAdGroup);
    // One caption per picker opened: two user pickers, then two group pickers.
    EXPECT_EQ(captions, std::vector<QString>({U("Wybór użytkowników"), U("Wybór użytkowników"), U("Wybór grup"),
                                              U("Wybór grup")}));

    // Editing a user picks one object, which replaces the name.
    area.List()->setCurrentItem(area.List()->topLevelItem(1));
    chosen = {"Recepcja (parter)"};
    KvTestUi().modalHandler = [&](QDialog& dialog) {
        // The picker opened by Edit allows only one object to be selected.
        EXPECT_EQ(dynamic_cast<QTreeWidget*>(KvFindControl<KvListCtrl>(&dialog, CDlgObjectPicker::kResults))
                      ->selectionMode(),
                  QAbstractItemView::SingleSelection);
        PickObjects(dialog, "Recepcja", chosen);
    };
    Click(area, Area::kEdit);
    EXPECT_EQ(RowTexts(area)[1], "corp.example/Users/Recepcja (parter)");
}

TEST_F(SelectionAreaTest, AnOrganisationalUnitComesFromTheContainerPicker)
{
    AdminTest::LdifTestDirectory directory;
    Area& area = *OpenPage(2).ExceptionsArea();
    QString caption;
    QString title;
    // The handler expands the second child of the tree's first top-level node and picks its first
    // child, which the test data makes Sales under Users.
    KvTestUi().modalHandler = [&](QDialog& dialog) {
        caption = dialog.windowTitle();
        title = KvFindControl<QLabel>(&dialog, CDlgContainerPicker::kTitle)->text();
        auto* tree = KvFindControl<QTreeWidget>(&dialog, CDlgContainerPicker::kTree);
        QTreeWidgetItem* users = tree->topLevelItem(0)->child(1);
        users->setExpanded(true);
        tree->setCurrentItem(users->child(0));
        KvFindControl<QPushButton>(&dialog, IDOK)->click();
    };
    Add(area, Area::kCmdOrganizationalUnit);
    EXPECT_EQ(caption, U("Wybór kontenera Active Directory"));
    EXPECT_EQ(title, U("Reguła będzie stosowana dla wszystkich użytkowników znajdujących się w wybranej jednostce "
                       "organizacyjnej."));
    EXPECT_EQ(RowTexts(area), QStringList{"corp.example/Users/Sales"});
    EXPECT_EQ(FilterOf(area, 0)->GetTypeId(), kUserFilterOrganizationalUnit);
}

TEST_F(SelectionAreaTest, APropertyFilterIsKeptOnlyWithACriterion)
{
    Area& area = *OpenPage(1).AcceptedArea();
    // OK without a criterion (the dialog's own OK is disabled then).
    KvTestUi().modalHandler = [](QDialog& dialog) { dialog.done(IDOK); };
    Add(area, Area::kCmdAdProperty);
    EXPECT_TRUE(RowTexts(area).isEmpty());

    KvTestUi().modalHandler = [](QDialog& dialog) {
        auto& filter = dynamic_cast<CDlgUserFilterAdProperty&>(dialog);
        auto* attributes = filter.item<QComboBox>(CDlgUserFilterAdProperty::kAttribute);
        attributes->setCurrentIndex(attributes->findText("Department"));
        filter.item<QLineEdit>(CDlgUserFilterAdProperty::kValue)->setText("Sprzedaz");
        filter.item<QPushButton>(CDlgUserFilterAdProperty::kAdd)->click();
        // One criterion added with the dialog's Add before OK gives a properties filter whose
        // description carries the value.
        filter.item<QPushButton>(IDOK)->click();
    };
    Add(area, Area::kCmdAdProperty);
    ASSERT_EQ(RowTexts(area).size(), 1);
    EXPECT_TRUE(RowTexts(area)[0].startsWith("Properties filter: '")) << RowTexts(area)[0].toStdString();
    EXPECT_TRUE(RowTexts(area)[0].contains("Sprzedaz"));
}

// With a directory file that doesn't exist, both Add and Edit of a directory user show an error
// box about the picker and leave the existing row as it was.
TEST_F(SelectionAreaTest, ADirectoryThatCannotBeReachedIsShownAndTheListStays)
{
    AdminTest::LdifTestDirectory missing(AdminTest::kData + "/no-such-directory.ldif");
    m_rule->SetAcceptedSenders(Filters({new CUserFilterAdUser(
        AD::CADDistingushedName("CN=Anna Nowak,OU=Users,DC=corp,DC=example"))}));
    Area& area = *OpenPage(1).AcceptedArea();
    Add(area, Area::kCmdAdUser);
    Click(area, Area::kEdit);
    EXPECT_EQ(RowTexts(area), QStringList{"corp.example/Users/Anna Nowak"});
    // Two boxes, one from Add and one from Edit; only the icon bits of the style are compared, so
    // other flags may vary.
    ASSERT_EQ(KvTestUi().boxes.size(), 2u);
    for (const KvRecordedBox& box : KvTestUi().boxes) {
        EXPECT_TRUE(box.text.contains("Failed to initialize ActiveDirectory object picker component."))
            << box.text.toStdString();
        EXPECT_EQ(box.style & MB_ICONMASK, UINT(MB_ICONERROR));
    }
}
