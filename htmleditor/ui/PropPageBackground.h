// The background page of a table or a table cell: a colour and, when
// wanted, a picture. The two pages differ only in the element they edit and
// in the order they read it.
#pragma once

#include <optional>

#include "htmleditor/ui/ElementPropPage.h"

namespace UI {

class CPropPageBackground : public CElementPropPage {
public:
    bool OnApply() override;

protected:
    CPropPageBackground(KvPropSheet* sheet, int templateId, int width, int readMessage, int writeMessage);

    // The element's parts; an empty element is never asked.
    virtual bool IsElementEmpty() const = 0;
    // Reads colour and background in the element's own order.
    virtual void ReadBackground(int& color, CStringA& background) const = 0;
    // Writes what is given; nullopt leaves that part as it is.
    virtual void WriteBackground(const std::optional<int>& color, const std::optional<CStringA>& background) const = 0;

    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    void Browse();
    void EnablePath();

    int m_readMessage;
    int m_writeMessage;
    int m_color = -1;
    bool m_usePicture = false;
    CStringA m_path;
};

}  // namespace UI
