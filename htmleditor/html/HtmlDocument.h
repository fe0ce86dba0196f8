// The designer's document: the selection, pasting markup, the markup and
// text of the whole document, saving, and new elements.
#pragma once

#include "htmleditor/html/HtmlElement.h"
#include "platform/com/Stream.h"

class CHtmlMoniker;

namespace Html {

class IHtmlEngine;

// Elements CreateElement makes.
enum ElementKind { KindAnchor = 0, KindImage = 1, KindTable = 2 };

class CHtmlDocument {
public:
    CHtmlDocument() = default;
    explicit CHtmlDocument(IHtmlEngine* engine) : m_engine(engine) {}
    virtual ~CHtmlDocument() = default;

    bool IsEmpty() const { return !m_engine; }
    IHtmlEngine* GetEngine() const { return m_engine; }

    // The selected control, or the element holding the whole text range.
    CHtmlElement GetSelectedElement() const;
    // Replaces the selection (a selected picture or table included) with
    // markup; raises nothing.
    void InsertHtml(const char* html) const;
    // The markup of the whole document: the doctype, comments and the html
    // element.
    CStringW GetHtmlSource() const;
    // The text of the body.
    CStringW GetBodyText() const;
    // The markup of the body's contents as the template file holds it: the
    // removable-block tags the document keeps as hidden markers stand there
    // as the tags they are saved as.
    CStringW GetBodyMarkup() const;
    // Writes the template file's bytes into the stream; S_OK, the stream's
    // failure, or E_FAIL when the engine failed. Leaves the dirty state.
    HRESULT Save(IStream* stream) const;
    // A new element of the kind, not yet in the tree.
    CHtmlElement CreateElement(int kind) const;
    // Loads the moniker's text as the new document; relative references
    // resolve against its display name.
    void Load(const CHtmlMoniker& moniker) const;

private:
    void Check() const;
    NodeRef BodyNode() const;
    IHtmlEngine* m_engine = nullptr;
};

}  // namespace Html
