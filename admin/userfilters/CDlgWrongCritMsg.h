// Why a property filter can never match: the conditions that exclude each
// other, beside a warning picture, with a Close button. The dialog grows to
// show every line within the screen; beyond it the text scrolls.
#pragma once

#include "libraries/kvui/KvDialog.h"

class CDlgWrongCritMsg : public KvDialog {
public:
    enum ControlId { kText = 1083, kIcon = 1082 };

    CDlgWrongCritMsg(const QString& text, QWidget* parent = nullptr);

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    void GrowToText();

    QString m_text;
};

// Shows the explanation modally without a parent (what a message link does
// when clicked).
void ShowCriterionMessage(const QString& text);
