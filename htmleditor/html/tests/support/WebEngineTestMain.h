// The main of test programs that start Qt WebEngine: offscreen, without
// the sandbox (CI runs as root), one QApplication for all cases.
#pragma once

#include <functional>

namespace KvTest {

// Runs `cleanup` after the last test, while the QApplication still exists:
// every web view must be gone before it.
void AtQuit(std::function<void()> cleanup);

}  // namespace KvTest
