// The footer editor's program: the application object, the designer on Qt
// WebEngine, and the event loop until the last window closes.
#pragma once

#include <functional>

class CKvHtmlEditorApp;

// Runs the editor with the program's arguments; its exit code. `started`,
// when given, is called once the window is up (the test program scripts
// the editor through it).
int RunKvHtmlEditor(int argc, char** argv, const std::function<void(CKvHtmlEditorApp&)>& started = {});
