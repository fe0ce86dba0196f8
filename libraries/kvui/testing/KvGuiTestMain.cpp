// main() of the desktop tests: offscreen unless the caller chose a platform,
// the application object (not needed when the cases are only listed), and
// the scripted UI seam, so no test ever waits on a real modal window.
#include <gtest/gtest.h>

#include "libraries/kvui/KvApplication.h"
#include "libraries/kvui/testing/KvScriptedUi.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // For the programs' tests that start Qt WebEngine: CI runs as root.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    KvApplication application(argc, argv);
    SetKvUi(&KvTestUi());
    const int result = RUN_ALL_TESTS();
    SetKvUi(nullptr);
    return result;
}
