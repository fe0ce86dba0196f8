/*
 * Carries out what the wrapper macros expand to. It converts text between ANSI CStringA and the
 * engine's UTF-16 QString through the platform code-page functions. It also turns failures into
 * KvException. Checked first finds the node's engine, raising when the document is gone, then runs
 * the call and converts any EngineError. Every Raise function throws.
 */
#include "htmleditor/html/HtmlCall.h"

#include "base/StrFormat.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/WinError.h"

namespace Html::Detail {

QString ToEngine(const char* narrow)
{
    // A null pointer converts as an empty string, so ToEngine(nullptr) gives an empty QString.
    const std::u16string wide = Platform::ToWide(narrow ? narrow : "");
    // The QString is built by reinterpreting the char16_t buffer as QChar, which is also a 16-bit
    // UTF-16 unit.
    return QString(reinterpret_cast<const QChar*>(wide.data()), static_cast<qsizetype>(wide.size()));
}

CStringA FromEngine(const QString& text)
{
    return CStringA(Platform::ToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                                           static_cast<size_t>(text.size()))));
}

CStringW WideFromEngine(const QString& text)
{
    return CStringW(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

void Raise(const CStringA& text, const char* module, int line)
{
    throw Error::KvExceptionText(text, module, line);
}

void RaiseInvalidResult(const CStringA& failureText, const char* module, int line)
{
    Raise(failureText + "\nInvalid result.", module, line);
}

void RaiseFailure(const EngineError& error, const CStringA& failureText, const char* module, int line)
{
    // Without a description the Source is not reported either; the exception carries E_FAIL and
    // the bare failure text.
    if (error.Description().isEmpty())
        throw Error::KvExceptionCommon(E_FAIL, failureText, module, line);
    CStringA text = failureText + "\n\nDescription: " + FromEngine(error.Description());
    if (!error.Source().isEmpty())
        text += "\nSource: " + FromEngine(error.Source());
    Raise(text, module, line);
}

IHtmlEngine& EngineOf(const NodeRef& node, const CStringA& failureText, const char* module, int line)
{
    IHtmlEngine* engine = node.Engine();
    // RaiseFailure does not return, so a null engine is never dereferenced below.
    if (!engine)
        RaiseFailure(EngineError(QStringLiteral("The HTML document is gone.")), failureText, module, line);
    return *engine;
}

QString AttributeText(const NodeRef& node, const char* name, const CStringA& failureText, const char* module, int line)
{
    return Checked(node, failureText, module, line,
                   [&](IHtmlEngine& engine) { return engine.GetAttribute(node, name).value_or(QString()); });
}

void SetAttributeText(const NodeRef& node, const char* name, const CStringA& value, const char* failureFormat,
                      const char* module, int line)
{
    // A field left empty or blank writes no attribute (a link with title=""
    // or title=" " says nothing), and one emptied takes the attribute away.
    Checked(node, StrFormat(failureFormat, value), module, line, [&](IHtmlEngine& engine) {
        // Only a trimmed copy is tested; the value is written untrimmed, so " x " keeps its
        // blanks.
        if (CStringA(value).Trim().IsEmpty())
            engine.RemoveAttribute(node, name);
        else
            engine.SetAttribute(node, name, ToEngine(value));
    });
}

}  // namespace Html::Detail
