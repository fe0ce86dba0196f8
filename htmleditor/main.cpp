// KvHtmlEditor: edits the HTML and plain-text footer templates of one rule.
//   KvHtmlEditor -h <HTML template> -t <text template> [-autosave]
#include <cstdio>

#include "htmleditor/CKvHtmlEditorApp.h"
#include "htmleditor/html/webengine/SoftwareRendering.h"
#include "htmleditor/html/webengine/WebEngineHtmlEngine.h"
#include "libraries/kvui/KvApplication.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"

int main(int argc, char** argv)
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
        if (editor.InitInstance(QCoreApplication::arguments().mid(1)))
            result = application.exec();
    }
    return result;
}
