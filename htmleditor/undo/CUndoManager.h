// The designer's record of the elements the editor inserts itself: each
// insertion becomes one step of the engine's own undo list, so Undo takes
// the element out again and Redo puts it back at the end of the same
// parent, also after later edits elsewhere. Undoing and redoing are the
// engine's work; this class only records.
#pragma once

#include <functional>

#include "htmleditor/html/HtmlNode.h"

namespace Html {
class IHtmlEngine;
}

namespace Undo {

class CUndoManager {
public:
    // Empty: insertions cannot be recorded.
    CUndoManager() = default;
    // Over the engine's undo list; raises when there is no engine.
    explicit CUndoManager(Html::IHtmlEngine* engine);
    virtual ~CUndoManager() = default;

    bool IsAttached() const { return m_engine != nullptr; }
    // Raises "Failed to retrievie IOleUndoManager interface." when empty.
    void CheckAttached() const;
    // Records that `node` was just appended as the last child of `parent`.
    // The element stays inserted when the engine cannot record it; that
    // is logged.
    void AddInsertUnit(const Html::CHtmlNode& node, const Html::CHtmlNode& parent) const;
    // Runs `change`, which changes `element` or takes it out of the page,
    // and records what it did as one step: Undo brings back the page as it
    // was, Redo the change. False when it could not be recorded (also
    // without an engine); the change stays made, and the engine forgets
    // the edits before it. A change that fails half way is recorded as far
    // as it went.
    // An empty element is no change to record: `change` just runs.
    bool RecordChange(const Html::CHtmlWrapper& element, const std::function<void()>& change) const;

private:
    Html::IHtmlEngine* m_engine = nullptr;
};

}  // namespace Undo
