// A link that explains instead of opening a web page: a click shows its
// stored message text in the criterion explanation window.
#pragma once

#include "libraries/kvui/KvHyperLink.h"

class KvHyperLink2 : public KvHyperLink {
public:
    using KvHyperLink::KvHyperLink;

    void SetMessageText(const QString& text) { m_messageText = text; }
    const QString& GetMessageText() const { return m_messageText; }

protected:
    void OnClicked() override;

private:
    QString m_messageText;
};
