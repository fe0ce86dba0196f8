/*
 * The link page reads text, address and tooltip from its anchor copy and shows them. On OK it
 * checks that text and a usable address are given, then writes back each changed field.
 */
#include "htmleditor/ui/PropPageHyperlink.h"

#include "htmleditor/ui/WebAddress.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

namespace UI {

namespace {
constexpr int kIdsMissingTextOrUrl = 116;
constexpr int kIdsWriteFailed = 122;
constexpr int kIdsReadFailed = 123;
}  // namespace

CPropPageHyperlink::CPropPageHyperlink(KvPropSheet* sheet, const Html::CHtmlAnchor& anchor)
    : CElementPropPage(sheet, kTemplateId, "Properties", 200, 54), m_anchor(anchor)
{
    AddLabel("&Text:", -1, 7, 9, 40)->setBuddy(AddEdit(1023, 50, 7, 143));
    AddLabel("&URL:", -1, 7, 24, 40)->setBuddy(AddEdit(1024, 50, 22, 143));
    AddLabel("Toolti&p:", -1, 7, 39, 40)->setBuddy(AddEdit(1025, 50, 37, 143));
}

void CPropPageHyperlink::onInitDialog()
{
    ReadElement(kIdsReadFailed, [this] {
        if (m_anchor.IsEmpty())
            return;
        m_text = m_anchor.GetText();
        m_url = m_anchor.GetHref();
        m_tooltip = m_anchor.GetTitle();
    });
    CStringA url = m_url;
    if (url.Trim().IsEmpty())
        m_url = "http://" + m_url;
    writeFields();
}

void CPropPageHyperlink::exchangeFields(KvDataExchange& dx)
{
    DdxText(dx, 1023, m_text);
    DdxText(dx, 1024, m_url);
    DdxText(dx, 1025, m_tooltip);
}

bool CPropPageHyperlink::OnApply()
{
    readFields();
    m_text.Trim();
    m_url.Trim();
    if (m_text.IsEmpty() || !HasAddress(m_url)) {
        KvMessageBox(KvString(kIdsMissingTextOrUrl), MB_OK | MB_ICONEXCLAMATION, QString(), this);
        // Returning false keeps the sheet open with the typed values.
        return false;
    }
    m_url = LinkAddress(m_url);
    return WriteElement(kIdsWriteFailed, [this] {
        if (m_anchor.IsEmpty())
            return;
        // Changed compares the controls, which still hold the untrimmed text, with what they first
        // showed.
        if (Changed({1024}))
            m_anchor.SetHref(m_url);
        if (Changed({1025}))
            m_anchor.SetTitle(m_tooltip);
        if (Changed({1023}))
            m_anchor.SetText(m_text);
    });
}

}  // namespace UI
