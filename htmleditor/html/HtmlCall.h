// What every element wrapper does around an engine call: the interface
// check before it, the result check after it, and the conversion of text
// between the wrappers' narrow ANSI strings and the engine's UTF-16.
#pragma once

#include <utility>

#include "base/KvException.h"
#include "htmleditor/html/HtmlEngine.h"
#include "platform/win32/CStringT.h"

namespace Html::Detail {

QString ToEngine(const char* narrow);
CStringA FromEngine(const QString& text);
CStringW WideFromEngine(const QString& text);

// Raises Error::KvExceptionText with `text`.
[[noreturn]] void Raise(const CStringA& text, const char* module, int line);
// The failure text followed by "\nInvalid result.": a call that succeeded
// without the result it must give.
[[noreturn]] void RaiseInvalidResult(const CStringA& failureText, const char* module, int line);
// A failed engine call: with a description, Error::KvExceptionText with
// "<failure text>\n\nDescription: <description>[\nSource: <source>]";
// without one, Error::KvExceptionCommon with E_FAIL and the failure text.
[[noreturn]] void RaiseFailure(const EngineError& error, const CStringA& failureText, const char* module, int line);

// The engine that owns `node`; raises the failure text when it is gone.
IHtmlEngine& EngineOf(const NodeRef& node, const CStringA& failureText, const char* module, int line);

// An element's attribute as the engine gives it, "" when it has none.
QString AttributeText(const NodeRef& node, const char* name, const CStringA& failureText, const char* module, int line);
// Sets an element's attribute to narrow text, or removes it for a text that
// is empty or only blanks; the failure text is `failureFormat` with the
// value in its %s.
void SetAttributeText(const NodeRef& node, const char* name, const CStringA& value, const char* failureFormat,
                      const char* module, int line);

// Runs `call` with `engine`; any EngineError becomes the failure.
template <typename Call>
auto CheckedOn(IHtmlEngine& engine, const CStringA& failureText, const char* module, int line, Call&& call)
{
    try {
        return std::forward<Call>(call)(engine);
    } catch (const EngineError& error) {
        RaiseFailure(error, failureText, module, line);
    }
}

// Runs `call` with the node's engine; any EngineError becomes the failure.
template <typename Call>
auto Checked(const NodeRef& node, const CStringA& failureText, const char* module, int line, Call&& call)
{
    return CheckedOn(EngineOf(node, failureText, module, line), failureText, module, line, std::forward<Call>(call));
}

}  // namespace Html::Detail

// Inside a wrapper's source file, with `kModule` naming its module:
//   KV_HTML_CALL(node, text, engine.GetText(node, ...))
// runs the expression with `engine` bound to the node's engine.
#define KV_HTML_CALL(node, failureText, expression)                                                        \
    ::Html::Detail::Checked((node), (failureText), kModule, __LINE__,                                       \
                            [&]([[maybe_unused]] ::Html::IHtmlEngine& engine) { return expression; })
#define KV_HTML_ATTRIBUTE(node, name, failureText) \
    ::Html::Detail::AttributeText((node), (name), (failureText), kModule, __LINE__)
#define KV_HTML_SET_ATTRIBUTE(node, name, value, failureFormat) \
    ::Html::Detail::SetAttributeText((node), (name), (value), (failureFormat), kModule, __LINE__)
#define KV_HTML_RAISE(text) ::Html::Detail::Raise((text), kModule, __LINE__)
#define KV_HTML_INVALID_RESULT(text) ::Html::Detail::RaiseInvalidResult((text), kModule, __LINE__)
