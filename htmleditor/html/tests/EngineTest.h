// The fixture of the test suites that run on every HTML engine: a test
// program instantiates them with its engine's factory, a type with
//   static std::shared_ptr<Html::IHtmlEngine> Make();
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "base/KvException.h"
#include "htmleditor/html/HtmlDocument.h"
#include "htmleditor/html/HtmlEngine.h"
#include "htmleditor/html/HtmlTable.h"
#include "platform/win32/CodePage.h"

namespace Html::Testing {

// The text of the Error::KvException that `call` raises; "" when none.
template <typename Call>
std::string RaisedText(Call&& call)
{
    try {
        call();
    } catch (const Error::KvException& error) {
        return error.GetErrorText().GetString();
    }
    return "";
}

// A table as rows of cells separated by '/' and ','; each cell is its
// text, then "*c<n>" and "*r<n>" for spans above 1.
std::string Describe(const CHtmlTable& table);

template <typename Factory>
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::SetAnsiCodePage(1250);
        m_engine = Factory::Make();
        m_document = CHtmlDocument(m_engine.get());
    }

    IHtmlEngine& Engine() { return *m_engine; }
    const CHtmlDocument& Document() const { return m_document; }

    // A page with this body markup.
    void LoadBody(const char* body)
    {
        m_engine->LoadHtml(QStringLiteral("<html><head></head><body>%1</body></html>").arg(QString::fromUtf8(body)),
                           QStringLiteral("/templates/footer.html"));
    }

    NodeRef ById(const char* id)
    {
        NodeRef node = m_engine->ElementById(QString::fromLatin1(id));
        EXPECT_FALSE(node.IsEmpty()) << "no element #" << id;
        return node;
    }
    CHtmlElement Element(const char* id) { return CHtmlElement(ById(id)); }
    CHtmlTable Table(const char* id = "t") { return CHtmlTable(ById(id)); }
    CHtmlTableCell Cell(int row, int cell, const char* table = "t")
    {
        return Table(table).GetRows().GetItem(row).GetCells().GetItem(cell);
    }

private:
    std::shared_ptr<IHtmlEngine> m_engine;
    CHtmlDocument m_document;
};

}  // namespace Html::Testing
