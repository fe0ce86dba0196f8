// What the two address dialogs share: the explanation, the address edit
// with its label, the example line, the help link, and OK, which is enabled
// only while the edit holds more than blanks. Template text keys: -1 the
// explanation, -2 the example line, -1039 the edit's label.
#pragma once

#include "libraries/kvui/KvDialog.h"
#include "platform/win32/CStringT.h"

class KvHyperLink;

class CDlgAddressPatterns : public KvDialog {
public:
    enum ControlId { kAddresses = 1039 };

    KvHyperLink* Link() const { return m_link; }

protected:
    // The shared controls of a `width` x `height` template, the link with
    // id `linkId` and the buttons at `buttonsY`; the edit starts with `text`.
    CDlgAddressPatterns(int templateId, int width, int height, int linkId, int buttonsY, const CStringA& text,
                        QWidget* parent);

    // OK is enabled exactly when the address text is not blank.
    void OnAddressesChanged();
    // The address text as it goes into the filter: trimmed, every run of
    // "*" made one "*".
    CStringA NormalizedText() const;

    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

    CStringA m_addressText;

private:
    KvHyperLink* m_link = nullptr;
};
