// The phrase editor: one suppression phrase, where it is searched and
// whether it is removed from the message. OK needs a phrase that is not
// blank; a phrase of fewer than four characters is kept only when the user
// confirms it.
#pragma once

#include "libraries/kvui/KvDialog.h"
#include "platform/win32/CStringT.h"

class CDlgContentFilterCriteria : public KvDialog {
public:
    static constexpr int kTemplateId = 222;
    enum ControlId { kRemove = 1006, kSearchIn = 1043, kPhrase = 1106 };
    static constexpr int kMinimumLength = 4;

    CDlgContentFilterCriteria(const CStringA& phrase, int searchIn, bool remove, QWidget* parent = nullptr);

    // After OK: the phrase trimmed, the index of the search-in entry, the flag.
    CStringA GetPhrase() const;
    int GetSearchIn() const { return m_searchIn; }
    bool IsRemovePhrase() const { return m_remove; }

    void OnPhraseChange();

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;
    void onOK() override;

private:
    CStringA m_phrase;
    int m_searchIn;
    bool m_remove;
};
