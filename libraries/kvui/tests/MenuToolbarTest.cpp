// Menus and toolbars built from the resource packs: the administration
// program's main menu, template menu and toolbar with their command ids,
// shortcuts, images and button styles, assembled into a window and
// pictured; the footer editor's menus and toolbars by their ids.
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "libraries/kvui/CLanguageResources.h"
#include "libraries/kvui/KvDialog.h"
#include "libraries/kvui/KvMenu.h"
#include "libraries/kvui/KvMnemonics.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvToolBar2.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScreenshot.h"

namespace {

// The same color value is passed to the main menu, the template menu and the toolbar; the editor
// cases further down pass 0 in its place.
constexpr QRgb kGreen = 0x00FF00;

// The main window's menus and toolbar as the administration program sets
// them up, over a stand-in for its rule list.
class MainWindow : public KvDialog {
public:
    // The steps run in order: the main menu is loaded, the template menu is loaded, and only then
    // is the toolbar laid out, because its drop-down button takes the template menu's first popup.
    // The accelerators are registered last, on the window's own command table.
    MainWindow() : KvDialog(102)
    {
        setWindowTitle(KvString(228));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The main menu and the toolbar get this window as parent. addMenu is made without one and
        // is deleted in the destructor.
        menu = new KvMenu(this, kGreen, &commands());
        // The first id names the menu resource: with 4711 in its place, Load fails, as
        // MissingResourcesFailTheirStep shows.
        menu->SetResourceIds(177, 181);
        // Each pair maps an image index in the bitmap to the command it decorates. Index 7 is
        // skipped. Commands left out, such as 32941 or 32928, show no icon in the first test.
        for (const auto& [image, command] : std::initializer_list<std::pair<int, int>>{
                 {0, 32943}, {1, 32947}, {2, 32945}, {3, 32911}, {4, 32910}, {5, 32942}, {6, 32940}, {8, 32946},
                 {9, 32994}})
            menu->SetCommandImage(image, command);
        // The results of Load and RemoveCommand are kept, not asserted here, so each test can
        // check them with its own message.
        menuLoaded = menu->Load();
        // The command is removed after Load, so the loaded item is there to remove. A second call
        // returns false, as the first test checks.
        removed = menu->RemoveCommand(32988);

        addMenu = new KvMenu(nullptr, kGreen, &commands());
        addMenu->SetResourceIds(229, 202);
        // Only 33007, 33008 and 33009 get images. 33006, the first item of the template popup,
        // stays without one.
        addMenu->SetCommandImage(6, 33007);
        addMenu->SetCommandImage(5, 33008);
        addMenu->SetCommandImage(0, 33009);
        addMenu->Load();

        toolbar = new KvToolBar2(this, &commands());
        // The first size is the button size and the second the icon size. The second test finds
        // icons of 36 x 32 and a button at least 60 wide. The result is false when either the
        // toolbar resource or its bitmap is missing.
        toolbarMade = toolbar->CreateToolBar(178, 180, QSize(60, 55), QSize(36, 32), kGreen, TBSTYLE_FLAT);
        // There is one entry per toolbar position, eleven in all, in the order the second test
        // reads them. Separators carry 0, and only the third entry is a drop-down.
        constexpr KvToolBarPosition kPositions[] = {
            {230, TBSTYLE_BUTTON}, {0, TBSTYLE_SEP}, {144, TBSTYLE_DROPDOWN}, {145, TBSTYLE_BUTTON},
            {146, TBSTYLE_BUTTON}, {0, TBSTYLE_SEP}, {147, TBSTYLE_BUTTON}, {148, TBSTYLE_BUTTON},
            {0, TBSTYLE_SEP}, {149, TBSTYLE_BUTTON}, {186, TBSTYLE_BUTTON}};
        toolbar->SetNextPositions(kPositions);
        // The template menu's first popup becomes the menu of the 32901 button. That is the only
        // button the second test expects in MenuButtonPopup mode.
        toolbar->SetDropDownMenu(32901, addMenu->GetSubMenu(0));
        // Layout runs after the positions and the drop-down menu are set, so the buttons take
        // their styles from them.
        toolbar->Layout();
        layout->addWidget(toolbar);
        auto* list = new QLabel(this);
        list->setMinimumSize(640, 240);
        list->setAutoFillBackground(true);
        list->setPalette(QPalette(Qt::white));
        layout->addWidget(list, 1);
        // The keys of accelerator table 192 go to the window's command table. The menu items only
        // show the key text, so a key press reaches the command through the window and not through
        // the item.
        for (const KvAccelerator& key : CLanguageResources::GetInstance().LoadAccelerators(192))
            commands().AddAccelerator(this, key.key, key.id);
    }
    // Only addMenu has no parent to take it down with the window.
    ~MainWindow() override { delete addMenu; }

    KvMenu* menu;
    KvMenu* addMenu;
    KvToolBar2* toolbar;
    bool menuLoaded = false;
    bool removed = false;
    bool toolbarMade = false;
};

class MenuToolbarTest : public ::testing::Test {
protected:
    // Every fixture test starts from the admin pack. EditorResourcesTest switches to the editor
    // pack itself and switches back at its end.
    void SetUp() override { KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot); }
};

// The texts are kept as the menu holds them, '&' markers included.
QStringList Titles(const QMenuBar* bar)
{
    QStringList titles;
    for (const QAction* action : bar->actions())
        titles << action->text();
    return titles;
}

// "id" for commands, "-" for separators, "[" and "]" around popups.
QStringList Shape(const QWidget* menu)
{
    // A command is read from the action's data. An action without data would show as 0, the same
    // as a separator's id in the toolbar table.
    QStringList shape;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            shape << "-";
        else if (action->menu())
            shape << "[" << Shape(action->menu()) << "]";
        else
            shape << QString::number(action->data().toInt());
    }
    return shape;
}

}  // namespace

TEST_F(MenuToolbarTest, TheMainMenuHasItsPopupsCommandsKeysAndImages)
{
    MainWindow window;
    ASSERT_TRUE(window.menuLoaded);
    QMenuBar* bar = window.menu->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    // The titles keep their '&' markers, so the expected list checks each popup's access key as
    // well as its text.
    EXPECT_EQ(Titles(bar), QStringList({"&Plik", QString::fromUtf8("&Reguły"), QString::fromUtf8("&Narzędzia"),
                                        "Pomo&c"}));
    // 32988 does not appear: the constructor removed it after the load.
    EXPECT_EQ(Shape(bar).join(" "), "[ 32940 - 32941 ] [ 32942 32943 32947 - 32910 32911 ] "
                                    "[ 32945 32994 - 32928 32972 32927 ] [ 32946 32987 - 32917 ]");
    EXPECT_TRUE(window.removed) << "the start-window item is removed";
    EXPECT_FALSE(window.menu->RemoveCommand(32988));

    struct Item {
        int id;
        const char* text;
        const char* key;
        bool image;
    };
    // Each row gives the command, its text without the key, the key shown after a tab (empty for
    // none), and whether an image is set. For example, 32940 must read "Z&apisz\tCtrl+S" and have
    // an icon.
    const Item items[] = {
        {32940, "Z&apisz", "Ctrl+S", true},
        {32941, "Za&kończ", "", false},
        {32942, "D&odaj...", "Ctrl+A", true},
        {32943, "&Edytuj...", "Ctrl+E", true},
        {32947, "&Usuń", "Del", true},
        {32910, "Przesuń w &górę", "", true},
        {32911, "Przesuń w &dół", "", true},
        {32945, "&Testowanie wyboru reguł", "Ctrl+T", true},
        {32994, "Po&dgląd stopki", "Ctrl+P", true},
        {32928, "&Statystyki...", "", false},
        {32972, "&Archiwizacja...", "", false},
        {32927, "&Pliki dziennika...", "", false},
        {32946, "&Pomoc", "Ctrl+F1", true},
        {32987, "&Strona programu...", "", false},
        {32917, "&O programie...", "", false},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.id);
        QAction* action = window.menu->FindCommand(item.id);
        ASSERT_NE(action, nullptr);
        // The key is shown after a tab; only the window's accelerator holds it.
        EXPECT_EQ(action->text(), QString::fromUtf8(item.text) + (*item.key ? QString('\t') + item.key : QString()));
        EXPECT_TRUE(action->shortcut().isEmpty());
        EXPECT_EQ(!action->icon().isNull(), item.image);
    }
}

TEST_F(MenuToolbarTest, TheToolbarHasItsPositionsTextsAndStyles)
{
    MainWindow window;
    ASSERT_TRUE(window.toolbarMade);
    KvToolBar2& toolbar = *window.toolbar;
    // A 0 marks a separator position. Only these skip the text, icon and popup-mode checks.
    const int ids[] = {32992, 0, 32901, 32902, 32903, 0, 32904, 32905, 0, 32906, 32979};
    const char* texts[] = {"Zapisz", "", "Dodaj", "Edytuj", "Usuń", "", "W górę", "W dół", "", "Test", "Podgląd"};
    ASSERT_EQ(toolbar.GetPositionCount(), 11);
    for (int i = 0; i < 11; ++i) {
        SCOPED_TRACE(i);
        QAction* action = toolbar.PositionAction(i);
        EXPECT_EQ(action->isSeparator(), ids[i] == 0);
        if (ids[i] == 0)
            continue;
        EXPECT_EQ(action->data().toInt(), ids[i]);
        EXPECT_EQ(action->text(), QString::fromUtf8(texts[i]));
        EXPECT_FALSE(action->icon().isNull());
        EXPECT_EQ(toolbar.CommandButton(ids[i])->popupMode(),
                  ids[i] == 32901 ? QToolButton::MenuButtonPopup : QToolButton::DelayedPopup);
    }
    // TBSTYLE_FLAT alone puts the text under the icon. CheckGroupsAndListStyle adds TBSTYLE_LIST
    // and gets the text beside it.
    EXPECT_EQ(toolbar.toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(toolbar.iconSize(), QSize(36, 32));
    EXPECT_EQ(toolbar.CommandButton(32901)->menu(), window.addMenu->GetSubMenu(0));
    // 60 is the button width asked for in CreateToolBar.
    EXPECT_GE(toolbar.CommandButton(32992)->width(), 60);

    // The template popup: its commands, and images for three of them.
    QMenu* templates = window.addMenu->GetSubMenu(0);
    EXPECT_EQ(Shape(templates).join(" "), "33006 - 33007 33008 33009");
    EXPECT_TRUE(window.addMenu->FindCommand(33006)->icon().isNull());
    EXPECT_FALSE(window.addMenu->FindCommand(33007)->icon().isNull());
    EXPECT_EQ(window.addMenu->FindCommand(33007)->text(), QString::fromUtf8("Stopka dla wiadomości wewnętrznych"));

    // Each popup is opened before its picture is taken and hidden afterwards, so only one popup is
    // up per picture.
    const QImage picture = KvSaveScreenshot(&window, "admin-main-menu-and-toolbar");
    EXPECT_FALSE(KvIsBlank(picture));
    templates->popup(window.mapToGlobal(QPoint(0, 0)));
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(templates, "admin-rule-templates-menu")));
    templates->hide();
    // Popup 1 of the main menu is the second title, "&Reguły".
    QMenu* rules = window.menu->GetSubMenu(1);
    rules->popup(window.mapToGlobal(QPoint(0, 0)));
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(rules, "admin-rules-menu")));
    rules->hide();
}

TEST_F(MenuToolbarTest, MenuToolbarAndKeysRunOneHandler)
{
    MainWindow window;
    int saves = 0, adds = 0;
    // The two save handlers share one counter, so 2 shows that both the menu item and the toolbar
    // button reached a handler registered on the window.
    window.addCommand(32940, [&] { ++saves; });
    window.addCommand(32992, [&] { ++saves; });
    window.addCommand(33007, [&] { ++adds; });
    window.menu->FindCommand(32940)->trigger();
    window.toolbar->CommandAction(32992)->trigger();
    window.addMenu->FindCommand(33007)->trigger();
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(adds, 1);
    // Disabling the command through the window also disables its toolbar button.
    window.enableCommand(32992, false);
    EXPECT_FALSE(window.toolbar->CommandButton(32992)->isEnabled());
}

TEST_F(MenuToolbarTest, MissingResourcesFailTheirStep)
{
    QWidget owner;
    KvToolBar2 noBitmap(&owner);
    // 4711 stands for an id that is not in the pack: in the bitmap place here, in the toolbar
    // place below and in the menu place further down.
    EXPECT_FALSE(noBitmap.CreateToolBar(178, 4711, QSize(60, 55), QSize(36, 32), kGreen, TBSTYLE_FLAT));
    EXPECT_EQ(noBitmap.GetPositionCount(), 11) << "the buttons were made before the bitmap was missed";
    KvToolBar2 noToolbar(&owner);
    EXPECT_FALSE(noToolbar.CreateToolBar(4711, 180, QSize(60, 55), QSize(36, 32), kGreen, TBSTYLE_FLAT));
    // The command table argument is left out here.
    KvMenu noMenu(nullptr, kGreen);
    noMenu.SetResourceIds(4711, 181);
    EXPECT_FALSE(noMenu.Load());
}

TEST_F(MenuToolbarTest, CheckGroupsAndListStyle)
{
    QWidget owner;
    KvToolBar2 toolbar(&owner);
    // TBSTYLE_LIST together with TBSTYLE_FLAT gives text beside the icon. The buttons are then set
    // one by one instead of from a position table.
    ASSERT_TRUE(toolbar.CreateToolBar(185, 187, QSize(130, 38), QSize(32, 32), kGreen, TBSTYLE_FLAT | TBSTYLE_LIST));
    toolbar.SetNextButton(KvString(153), TBSTYLE_CHECKGROUP);
    toolbar.SetNextButton(KvString(160), TBSTYLE_CHECKGROUP);
    toolbar.SetNextSeparator();
    toolbar.SetNextButton(KvString(161), TBSTYLE_BUTTON);
    // After three buttons and a separator there is no position left, so a fifth call returns -1.
    EXPECT_EQ(toolbar.SetNextButton("too many", TBSTYLE_BUTTON), -1);
    toolbar.Layout();
    EXPECT_EQ(toolbar.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // 32918 and 32919 are the commands of the two TBSTYLE_CHECKGROUP buttons, and 32920 that of
    // the plain button.
    QAction* html = toolbar.CommandAction(32918);
    QAction* text = toolbar.CommandAction(32919);
    ASSERT_NE(html->actionGroup(), nullptr);
    EXPECT_EQ(html->actionGroup(), text->actionGroup());
    html->setChecked(true);
    text->setChecked(true);
    // Checking the second button of the group unchecks the first.
    EXPECT_FALSE(html->isChecked()) << "one button of a check group at a time";
    EXPECT_FALSE(toolbar.CommandAction(32920)->isCheckable());
}

// A caption without a key gets the first free letter, looking at its last
// word first; one with a key, or with no free letter, stays as it is.
TEST(MnemonicsTest, CaptionsGetAFreeKey)
{
    const struct {
        const char* caption;
        const char* taken;
        const char* given;
    } cases[] = {
        {"Stopka HTML", "", "Stopka &HTML"},  {"Stopka TXT", "ht", "Stopka T&XT"}, {"Dodaj...", "dwz", "D&odaj..."},
        {"&Test", "t", "&Test"},               {"a && b", "", "a && &b"},          {"...", "", "..."},
        {"Usuń", "us", "Usu&ń"},               {"ab", "ab", "ab"},
    };
    for (const auto& c : cases) {
        QSet<QChar> taken;
        for (QChar key : QString::fromUtf8(c.taken))
            taken.insert(key);
        const QString given = KvWithMnemonic(QString::fromUtf8(c.caption), taken);
        EXPECT_EQ(given, QString::fromUtf8(c.given)) << c.caption;
        const QChar key = KvMnemonicOf(given);
        // Whenever a key was added, the chosen letter must also have been put into taken by the
        // call, so later captions avoid it.
        if (given != QString::fromUtf8(c.caption)) {
            EXPECT_TRUE(taken.contains(key)) << c.caption;
        }
    }
    EXPECT_EQ(KvMnemonicOf("Ce&ll Properties"), QChar('l'));
    // "&&" is an escaped ampersand and marks no key.
    EXPECT_TRUE(KvMnemonicOf("Fish && Chips").isNull());
}

TEST(EditorResourcesTest, MenusAndToolbarsByTheirIds)
{
    // The editor pack replaces the admin pack for this test only; the last line restores it.
    KvResourceStore::Instance().SetBuiltInRoot(kEditorPackRoot);
    struct Case {
        int menu;
        const char* shape;
    };
    // Each case names a menu resource and the shape of its first popup. 319 is passed as the
    // second id for all of them.
    const Case menus[] = {
        {119, "105 106 104"},
        {125, "105 106 104 - 32849"},
        {322, "105 106 104 - 32850"},
        {313, "105 106 104 - [ 32885 32886 - 32887 32888 - 32898 32899 ] [ 32892 32889 32890 32895 ] "
              "[ 32907 32908 32906 ] - 32780 32776"},
        {312, "105 106 104 - [ 32885 32886 - 32887 32888 ] [ 32892 ] - 32776"},
        {315, "110"},
        {320, "32791 32792"},
        {333, "32853 32854"},
    };
    for (const Case& c : menus) {
        SCOPED_TRACE(c.menu);
        KvMenu menu(nullptr, 0);
        menu.SetResourceIds(c.menu, 319);
        ASSERT_TRUE(menu.Load());
        EXPECT_EQ(Shape(menu.GetSubMenu(0)).join(" "), c.shape);
    }
    KvMenu fields(nullptr, 0);
    fields.SetResourceIds(316, 319);
    ASSERT_TRUE(fields.Load());
    EXPECT_EQ(fields.FindCommand(2000)->text(), "[first name]");
    EXPECT_EQ(fields.FindCommand(2021)->text(), "[web page]");
    EXPECT_EQ(fields.FindCommand(2036)->text(), "[exchattr15]");
    // The field commands run from 2000 to 2036, which is 37 actions.
    EXPECT_EQ(fields.CommandActions().size(), 37u);
    EXPECT_EQ(KvString(121), "Tavrelin");

    QWidget owner;
    KvToolBar2 font(&owner), paragraph(&owner);
    // The toolbar and its bitmap share one id in the editor pack.
    ASSERT_TRUE(font.CreateToolBar(125, 125, QSize(22, 22), QSize(16, 16), 0, TBSTYLE_FLAT));
    ASSERT_TRUE(paragraph.CreateToolBar(150, 150, QSize(22, 22), QSize(16, 16), 0, TBSTYLE_FLAT));
    EXPECT_EQ(font.GetPositionCount(), 12);
    EXPECT_EQ(font.PositionAction(3)->data().toInt(), 330);
    EXPECT_EQ(paragraph.GetPositionCount(), 9);
    EXPECT_EQ(paragraph.PositionAction(8)->data().toInt(), 32927);
    // A bitmap holds its images side by side: 11 of 32 x 32 in one, 28 of 16 x 16 in the other.
    EXPECT_EQ(KvResourceStore::Instance().Bitmap(318).size(), QSize(11 * 32, 32));
    EXPECT_EQ(KvResourceStore::Instance().Bitmap(319).size(), QSize(28 * 16, 16));
    KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot);
}
