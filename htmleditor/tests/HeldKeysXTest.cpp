// Keys typed into a sheet as it closes, on a real X server: the X server
// sends them to the sheet's window, and Qt reads them only after the
// command that ran the sheet has destroyed it. The offscreen platform has
// no such window system, so this program starts an X server of its own
// (Xvfb) and skips its tests where there is none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <csignal>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "htmleditor/HeldKeys.h"
#include "htmleditor/ui/PropSheetGeneral.h"
#include "libraries/kvui/testing/KvTestPrinters.h"

// Last: Xlib's macros (KeyPress, None) would rename Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// A bound for a loaded machine: the test waits for the keys, never this long
// when they come.
constexpr int kLongestWaitMs = 30000;

// Why the tests cannot run here; empty when they can.
std::string g_skipReason;

// An X server of the tests' own, on a display number it chooses.
class XServer {
public:
    bool Start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return Fail("Xvfb is not installed (scripts/setup.sh installs it)");
        int displayPipe[2];
        if (pipe(displayPipe) != 0)
            return Fail("no pipe for Xvfb's display number");
        m_pid = fork();
        if (m_pid == 0) {
            close(displayPipe[0]);
            const std::string path = program.toStdString();
            const std::string fd = std::to_string(displayPipe[1]);
            execl(path.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(displayPipe[1]);
        if (m_pid < 0) {
            close(displayPipe[0]);
            return Fail("Xvfb could not be started");
        }
        // Xvfb writes the display number once it takes connections.
        std::string number;
        char c = 0;
        while (read(displayPipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(displayPipe[0]);
        if (number.empty())
            return Fail("Xvfb did not start");
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    ~XServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    bool Fail(const char* reason)
    {
        g_skipReason = reason;
        return false;
    }

    pid_t m_pid = -1;
};

// Types keys into a window of ours as the X server delivers them, through a
// connection of its own.
class XKeyboard {
public:
    XKeyboard() : m_display(XOpenDisplay(nullptr)) {}
    ~XKeyboard()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    bool IsOpen() const { return m_display != nullptr; }

    // Queued at the X server for `window` before this returns.
    void Press(WId window, KeySym symbol)
    {
        XEvent event = Addressed<XKeyEvent>(KeyPress, window);
        event.xkey.keycode = XKeysymToKeycode(m_display, symbol);
        XSendEvent(m_display, window, False, KeyPressMask, &event);
        XSync(m_display, False);
    }

    // A click of the first button at `at`, in the window's coordinates.
    void Click(WId window, QPoint at)
    {
        for (const int type : {ButtonPress, ButtonRelease}) {
            XEvent event = Addressed<XButtonEvent>(type, window);
            event.xbutton.x = at.x();
            event.xbutton.y = at.y();
            event.xbutton.state = type == ButtonPress ? 0 : Button1Mask;
            event.xbutton.button = Button1;
            XSendEvent(m_display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }
        XSync(m_display, False);
    }

private:
    // An input event of this type for `window`, as the server would fill it.
    template <typename Input>
    XEvent Addressed(int type, WId window) const
    {
        XEvent event{};
        auto& input = reinterpret_cast<Input&>(event);
        input.type = type;
        input.display = m_display;
        input.window = window;
        input.root = DefaultRootWindow(m_display);
        input.time = CurrentTime;
        input.same_screen = True;
        return event;
    }

    Display* m_display;
};

// The editor's window in small: its views hold a page that takes the keys.
class HeldKeysOnXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_skipReason.empty())
            GTEST_SKIP() << g_skipReason;
        m_keyboard = std::make_unique<XKeyboard>();
        ASSERT_TRUE(m_keyboard->IsOpen());
        m_window = std::make_unique<QWidget>();
        auto* views = new QWidget(m_window.get());
        m_page = new QLineEdit(views);
        (new QVBoxLayout(views))->addWidget(m_page);
        // A button of the ribbon, outside the views.
        m_button = new QToolButton(m_window.get());
        m_button->setText(QStringLiteral("Picture"));
        QObject::connect(m_button, &QToolButton::clicked, [this] { ++m_clicks; });
        auto* layout = new QVBoxLayout(m_window.get());
        layout->addWidget(m_button);
        layout->addWidget(views);
        m_window->resize(400, 300);
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        m_page->setFocus();
        m_keys = std::make_unique<CHeldKeys>(CHeldKeys::Page{
            m_window.get(), views, [this] { return m_page->hasFocus(); },
            [this](const QKeyEvent& key) {
                const std::unique_ptr<QEvent> copy(key.clone());
                QCoreApplication::sendEvent(m_page, copy.get());
            }});
    }

    // Once the key typed last has come, the page's text.
    QString PageAfter(QChar last)
    {
        if (!QTest::qWaitFor([&] { return m_page->text().endsWith(last); }, kLongestWaitMs))
            ADD_FAILURE() << "the key typed last never reached the page";
        return m_page->text();
    }

    std::unique_ptr<XKeyboard> m_keyboard;
    std::unique_ptr<QWidget> m_window;
    QLineEdit* m_page = nullptr;
    QToolButton* m_button = nullptr;
    int m_clicks = 0;
    std::unique_ptr<CHeldKeys> m_keys;
};

TEST_F(HeldKeysOnXTest, KeysTheSheetsWindowGotAfterItClosedReachThePage)
{
    {
        const CHeldKeys::Command running(*m_keys);
        auto sheet = std::make_unique<UI::CPropSheetGeneral>(QStringLiteral("Insert Picture"), m_window.get());
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        // Typed as the sheet closed: the X server has them for its window,
        // which the command destroys before they are read.
        const WId sheetWindow = sheet->winId();
        m_keyboard->Press(sheetWindow, XK_a);
        m_keyboard->Press(sheetWindow, XK_b);
        sheet.reset();
    }
    // Typed next, into the editor's window.
    m_keyboard->Press(m_window->winId(), XK_c);
    EXPECT_EQ(PageAfter(QLatin1Char('c')), QStringLiteral("abc"));
}

TEST_F(HeldKeysOnXTest, AButtonClickedAsTheSheetClosedRunsOnceTheCommandIsDone)
{
    {
        const CHeldKeys::Command running(*m_keys);
        UI::CPropSheetGeneral sheet(QStringLiteral("Table Cell"), m_window.get());
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        sheet.hide();
        // Clicked before the window read the sheet's last keys.
        m_keyboard->Click(m_window->winId(), m_button->mapTo(m_window.get(), m_button->rect().center()));
        CHeldKeys::DialogClosed();
        EXPECT_EQ(m_clicks, 0) << "the click ran in the middle of the command";
    }
    m_keyboard->Press(m_window->winId(), XK_c);
    EXPECT_EQ(PageAfter(QLatin1Char('c')), QStringLiteral("c"));
    EXPECT_EQ(m_clicks, 1);
}

TEST_F(HeldKeysOnXTest, KeysTheMenusWindowGotAfterItsItemRanReachThePage)
{
    QMenu menu(m_window.get());
    int spans = 0;
    QObject::connect(menu.addAction(QStringLiteral("&Row Span")), &QAction::triggered, [&] { ++spans; });
    menu.addAction(QStringLiteral("&Merge"));
    for (const int opened : {1, 2}) {
        m_page->clear();
        menu.popup(m_window->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        // The item's access key and the next keys, all sent to the menu's
        // window before it read the first: its item closes it.
        const WId menuWindow = menu.winId();
        m_keyboard->Press(menuWindow, XK_r);
        m_keyboard->Press(menuWindow, XK_m);
        m_keyboard->Press(menuWindow, XK_n);
        EXPECT_EQ(PageAfter(QLatin1Char('n')), QStringLiteral("mn"));
        // The menu took no key of the page's: opened again, it runs its item.
        EXPECT_EQ(spans, opened);
        EXPECT_FALSE(menu.isVisible());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    XServer server;
    if (!server.Start())
        return RUN_ALL_TESTS();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
