/*
 * Wraps the designer's engine pointer, which is its only state, and turns engine calls into raised
 * failures that carry this module's texts. Most methods call Check first, so an empty document
 * raises before the engine is touched; InsertHtml returns quietly instead. Calls go through
 * KV_DOC_CALL, and empty handles the engine returns are raised with KV_HTML_RAISE or
 * KV_HTML_INVALID_RESULT.
 */
#include "htmleditor/html/HtmlDocument.h"

#include "base/StrFormat.h"
#include "htmleditor/html/HtmlCall.h"
#include "htmleditor/html/HtmlMoniker.h"
#include "htmleditor/html/TemplateMarkers.h"
#include "platform/win32/WinError.h"

namespace Html {

namespace {
constexpr const char* kModule = "HtmlDocument";

// Hands the failure text, module name, source line and a lambda over the engine to
// Detail::CheckedOn; each expression names the engine through the lambda's `engine` parameter, not
// m_engine.
#define KV_DOC_CALL(failureText, expression) \
    Detail::CheckedOn(*m_engine, (failureText), kModule, __LINE__, [&](IHtmlEngine& engine) { return expression; })

const char* TagOf(int kind)
{
    switch (kind) {
    case KindAnchor: return "a";
    case KindImage: return "img";
    case KindTable: return "table";
    default: return "";
    }
}
}  // namespace

void CHtmlDocument::Check() const
{
    if (IsEmpty())
        KV_HTML_RAISE("Failed to retrieve IHTMLDocument2 interface.");
}

CHtmlElement CHtmlDocument::GetSelectedElement() const
{
    Check();
    constexpr const char* text = "Selected object not found.";
    const Selection selection = KV_DOC_CALL(text, engine.GetSelection());
    // Having no selection and having a selection without an element both raise with the same text;
    // the second raises as an invalid result.
    if (selection.kind == SelectionKind::None)
        KV_HTML_RAISE(text);
    if (selection.element.IsEmpty())
        KV_HTML_INVALID_RESULT(text);
    return CHtmlElement(selection.element);
}

void CHtmlDocument::InsertHtml(const char* html) const
{
    if (IsEmpty())
        return;
    try {
        // The selection is read twice: removing selected controls leaves a caret, so the second
        // read sees a text range and the markup goes where the controls were. With no selection,
        // nothing is pasted.
        if (m_engine->GetSelection().kind == SelectionKind::Control)
            m_engine->RemoveSelectedControls();
        if (m_engine->GetSelection().kind == SelectionKind::Text)
            m_engine->PasteHtml(Detail::ToEngine(html));
    } catch (const EngineError&) {
        // A failed step leaves the document as it is from there on.
    }
}

CStringW CHtmlDocument::GetHtmlSource() const
{
    Check();
    // The html element is fetched only to make sure the document has one; the text returned is the
    // markup of the whole document.
    const NodeRef html = KV_DOC_CALL("Failed to get elements by HTML tag name.", engine.DocumentElement());
    if (html.IsEmpty())
        KV_HTML_INVALID_RESULT("Failed to get first item from item collection.");
    // The doctype and the comments around the html element belong to the
    // template: loaded back from the source view they must still be there.
    return Detail::WideFromEngine(KV_DOC_CALL("Failed to get outer HTML from element.", engine.Markup()));
}

NodeRef CHtmlDocument::BodyNode() const
{
    Check();
    constexpr const char* bodyText = "Failed to retrieve IHTMLElement interface.";
    const NodeRef body = KV_DOC_CALL(bodyText, engine.Body());
    if (body.IsEmpty())
        KV_HTML_RAISE(bodyText);
    return body;
}

CStringW CHtmlDocument::GetBodyText() const
{
    const NodeRef body = BodyNode();
    return Detail::WideFromEngine(
        KV_DOC_CALL("Failed to get inner text from body.", engine.GetText(body, ElementText::InnerText)));
}

CStringW CHtmlDocument::GetBodyMarkup() const
{
    const NodeRef body = BodyNode();
    return Detail::WideFromEngine(RestoreTemplateMarkers(
        KV_DOC_CALL("Failed to get inner HTML from body.", engine.GetText(body, ElementText::InnerHtml))));
}

HRESULT CHtmlDocument::Save(IStream* stream) const
{
    Check();
    // Check may raise before the stream is looked at. A null stream gives E_POINTER and an engine
    // failure gives E_FAIL; otherwise the stream's own Write result is returned.
    if (!stream)
        return E_POINTER;
    QByteArray bytes;
    try {
        bytes = m_engine->Save();
    } catch (const EngineError&) {
        return E_FAIL;
    }
    ULONG written = 0;
    return stream->Write(bytes.constData(), static_cast<ULONG>(bytes.size()), &written);
}

CHtmlElement CHtmlDocument::CreateElement(int kind) const
{
    Check();
    const char* tag = TagOf(kind);
    const CStringA text = StrFormat("Failed to create HTML object: <%s>", tag);
    const NodeRef element = KV_DOC_CALL(text, engine.CreateElement(tag));
    if (element.IsEmpty())
        KV_HTML_INVALID_RESULT(text);
    return CHtmlElement(element);
}

void CHtmlDocument::Load(const CHtmlMoniker& moniker) const
{
    Check();
    const CStringW text = moniker.GetText();
    const CStringW name = moniker.GetDisplayName();
    // LoadHtml returns nothing, so the comma expression gives the lambda the value 0. The wide
    // strings are reinterpreted as QChar units, which relies on wchar_t being 16 bits wide, as on
    // Windows.
    KV_DOC_CALL("Failed to load disclaimer source code.",
                (engine.LoadHtml(QString(reinterpret_cast<const QChar*>(text.GetString()), text.GetLength()),
                                 QString(reinterpret_cast<const QChar*>(name.GetString()), name.GetLength())),
                 0));
}

}  // namespace Html
