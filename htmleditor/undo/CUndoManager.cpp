/*
 * Wraps the engine's own undo recording. AddInsertUnit hands one finished insertion to the engine.
 * RecordChange brackets a caller's change between BeginChange and EndChange. Engine errors while
 * recording are logged, not raised, so the edit itself always stands; only the caller's own
 * exception leaves RecordChange.
 */
#include "htmleditor/undo/CUndoManager.h"

#include "base/KvException.h"
#include "htmleditor/html/HtmlEngine.h"
#include "libraries/kvui/KvUiLog.h"

namespace Undo {

namespace {
constexpr const char* kModule = "UndoManager";
}  // namespace

// With an engine given, a null one raises at once, so the default constructor is the only way to
// get an empty manager.
CUndoManager::CUndoManager(Html::IHtmlEngine* engine) : m_engine(engine)
{
    CheckAttached();
}

void CUndoManager::CheckAttached() const
{
    if (!m_engine)
        throw Error::KvExceptionText("Failed to retrievie IOleUndoManager interface.", kModule, __LINE__);
}

void CUndoManager::AddInsertUnit(const Html::CHtmlNode& node, const Html::CHtmlNode& parent) const
{
    // Unlike RecordChange, which returns false, an empty manager raises here.
    CheckAttached();
    try {
        m_engine->RecordInsertion(node.GetRef(), parent.GetRef());
    } catch (const Html::EngineError& error) {
        KvUiLogError(QStringLiteral("An inserted element could not be put on the undo list: %1").arg(error.Description()));
    }
}

bool CUndoManager::RecordChange(const Html::CHtmlWrapper& element, const std::function<void()>& change) const
{
    // Without an engine or an element nothing is recorded, but `change` still runs and the result
    // is false.
    bool recording = m_engine != nullptr && !element.IsEmpty();
    if (recording) {
        try {
            m_engine->BeginChange(element.GetRef());
        } catch (const Html::EngineError& error) {
            KvUiLogError(QStringLiteral("A change could not be recorded for undo: %1").arg(error.Description()));
            // A failed BeginChange means EndChange is never called.
            recording = false;
        }
    }
    // `finish` ends the recording on both paths: after a throwing change, so the engine is not
    // left mid-change, and after a normal one, where its result is returned.
    const auto finish = [this, recording] {
        if (!recording)
            return false;
        try {
            return m_engine->EndChange();
        } catch (const Html::EngineError& error) {
            KvUiLogError(QStringLiteral("A change could not be put on the undo list: %1").arg(error.Description()));
            return false;
        }
    };
    try {
        change();
    } catch (...) {
        // The result is dropped; the caller's exception is rethrown unchanged.
        finish();
        throw;
    }
    return finish();
}

}  // namespace Undo
