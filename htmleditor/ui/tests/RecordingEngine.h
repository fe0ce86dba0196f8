// An HTML engine that notes every change a page makes to the document, in
// order, and raises where a test says so.
#pragma once

#include <string>
#include <vector>

#include "htmleditor/html/HtmlEngine.h"

namespace UI::Testing {

struct EngineWrites {
    // "name=value", "-name" for a removed attribute, "style:name=value",
    // "-style:name", "text=value".
    std::vector<std::string> writes;
    // Reading or writing this attribute raises an engine error.
    QString failingAttribute;
    bool failReading = false;
};

template <typename Engine>
class RecordingEngine : public Engine, public EngineWrites {
public:
    std::optional<QString> GetAttribute(const Html::NodeRef& element, const QString& name) override
    {
        if (failReading && name == failingAttribute)
            throw Html::EngineError("Access denied.");
        return Engine::GetAttribute(element, name);
    }
    QString GetUrl(const Html::NodeRef& element, const QString& attribute) override
    {
        if (failReading && attribute == failingAttribute)
            throw Html::EngineError("Access denied.");
        return Engine::GetUrl(element, attribute);
    }
    void SetAttribute(const Html::NodeRef& element, const QString& name, const QString& value) override
    {
        Write(name + "=" + value, name);
        const Nested nested(m_depth);
        Engine::SetAttribute(element, name, value);
    }
    void RemoveAttribute(const Html::NodeRef& element, const QString& name) override
    {
        Write("-" + name, name);
        const Nested nested(m_depth);
        Engine::RemoveAttribute(element, name);
    }
    void SetStyle(const Html::NodeRef& element, const QString& property, const QString& value) override
    {
        Write("style:" + property + "=" + value, property);
        const Nested nested(m_depth);
        Engine::SetStyle(element, property, value);
    }
    void RemoveStyle(const Html::NodeRef& element, const QString& property) override
    {
        Write("-style:" + property, property);
        const Nested nested(m_depth);
        Engine::RemoveStyle(element, property);
    }
    void SetText(const Html::NodeRef& element, Html::ElementText what, const QString& value) override
    {
        Write("text=" + value, QStringLiteral("text"));
        const Nested nested(m_depth);
        Engine::SetText(element, what, value);
    }

private:
    // What an engine does inside one of these calls is not the caller's.
    struct Nested {
        explicit Nested(int& depth) : m_depth(depth) { ++m_depth; }
        ~Nested() { --m_depth; }
        int& m_depth;
    };

    void Write(const QString& record, const QString& name)
    {
        if (m_depth > 0)
            return;
        if (!failReading && name == failingAttribute)
            throw Html::EngineError("Access denied.");
        writes.push_back(record.toStdString());
    }

    int m_depth = 0;
};

}  // namespace UI::Testing
