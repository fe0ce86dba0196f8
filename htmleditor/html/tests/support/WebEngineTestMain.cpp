/*
 * Supplies main for test programs that start Qt WebEngine. It sets offscreen and sandbox
 * environment defaults, then initialises gtest. It builds one QApplication for the whole run, runs
 * every test, and then runs the AtQuit cleanups before the application is destroyed.
 */
#include "htmleditor/html/tests/support/WebEngineTestMain.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QApplication>
#include <gtest/gtest.h>

namespace KvTest {

namespace {
std::vector<std::function<void()>>& Cleanups()
{
    static std::vector<std::function<void()>> cleanups;
    return cleanups;
}
}  // namespace

void AtQuit(std::function<void()> cleanup)
{
    Cleanups().push_back(std::move(cleanup));
}

}  // namespace KvTest

int main(int argc, char** argv)
{
    // Defaults only: a developer may run the tests on a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    ::testing::InitGoogleTest(&argc, argv);

    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
    // Listing the tests needs no QApplication, so listing returns before Qt is started.
    if (listing || ::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    std::unique_ptr<QApplication> application = std::make_unique<QApplication>(argc, argv);
    const int result = RUN_ALL_TESTS();
    for (auto& cleanup : KvTest::Cleanups())
        cleanup();
    KvTest::Cleanups().clear();
    application.reset();
    return result;
}
