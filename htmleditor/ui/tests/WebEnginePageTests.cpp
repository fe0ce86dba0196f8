// The page suite on Qt WebEngine offscreen.
#include "htmleditor/html/tests/support/WebEngineTestMain.h"
#include "htmleditor/html/webengine/WebEngineHtmlEngine.h"
#include "htmleditor/ui/tests/PageSuite.h"

namespace UI::Testing {

// One engine for every case: each case loads its own document.
struct WebEngineFactory {
    static std::shared_ptr<Html::IHtmlEngine> Make()
    {
        static auto* engine = [] {
            auto* created = new RecordingEngine<Html::WebEngineHtmlEngine>();
            KvTest::AtQuit([created] { delete created; });
            return created;
        }();
        return std::shared_ptr<Html::IHtmlEngine>(std::shared_ptr<void>(), engine);
    }
};

INSTANTIATE_TYPED_TEST_SUITE_P(WebEngine, PageSuite, WebEngineFactory);

}  // namespace UI::Testing
