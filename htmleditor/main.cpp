// KvHtmlEditor: edits the HTML and plain-text footer templates of one rule.
//   KvHtmlEditor -h <HTML template> -t <text template> [-autosave]
#include "htmleditor/EditorMain.h"

int main(int argc, char** argv) { return RunKvHtmlEditor(argc, argv); }
