// The designer's record of the elements the editor inserts itself: each
// insertion becomes one step of the engine's own undo list, so Undo takes
// the element out again and Redo puts it back at the end of the same
// parent, also after later edits elsewhere. Undoing and redoing are the
// engine's work; this class only records.
#pragma once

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

private:
    Html::IHtmlEngine* m_engine = nullptr;
};

}  // namespace Undo
