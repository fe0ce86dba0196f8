#include "htmleditor/EditorMain.h"

#include <cstdio>

#include "htmleditor/CKvHtmlEditorApp.h"
#include "htmleditor/CMainFrame.h"
#include "htmleditor/html/webengine/SoftwareRendering.h"
#include "htmleditor/html/webengine/WebEngineHtmlEngine.h"
#include "libraries/kvui/KvApplication.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"

int RunKvHtmlEditor(int argc, char** argv, const std::function<void(CKvHtmlEditorApp&)>& started)
{
    const QString missing = KvMissingDisplayReason();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "KvHtmlEditor: %s\n", missing.toLocal8Bit().constData());
        return 1;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Html::UseSoftwareRendering();
    KvApplication application(argc, argv);
    KvResourceStore::Instance().SetBuiltInRoot(kEditorPackRoot);
    int result = 1;
    {
        CKvHtmlEditorApp editor([](QWidget* parent) {
            auto* engine = new Html::WebEngineHtmlEngine(parent);
            return DesignerEngine{engine, engine};
        });
        // The program ends when its window closed, and only then. Qt's own
        // quit after the last window is not relied on: it was lost when the
        // close saved the pair, which runs the event loop while the designer
        // waits for its engine.
        application.setQuitOnLastWindowClosed(false);
        if (editor.InitInstance(QCoreApplication::arguments().mid(1))) {
            editor.GetMainWnd()->SetClosedHandler([] {
                QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                                          Qt::QueuedConnection);
            });
            if (started)
                started(editor);
            result = application.exec();
        }
    }
    return result;
}
