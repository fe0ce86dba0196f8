// Asks for the paths of the template pair when one of them is missing at
// save time.
#pragma once

#include "libraries/kvui/KvDialog.h"
#include "platform/win32/CStringT.h"

namespace UI {

class CDlgSignaturePath : public KvDialog {
public:
    static constexpr int kTemplateId = 334;
    static constexpr int kHtmlEdit = 1052;
    static constexpr int kTextEdit = 1019;

    CDlgSignaturePath(const CStringA& htmlPath, const CStringA& textPath, QWidget* parent = nullptr);

    CStringA GetHtmlPath() const { return m_htmlPath; }
    CStringA GetTextPath() const { return m_textPath; }

protected:
    void exchangeFields(KvDataExchange& dx) override;
    void onOK() override;

private:
    void Browse(int controlId);

    CStringA m_htmlPath;
    CStringA m_textPath;
};

}  // namespace UI
