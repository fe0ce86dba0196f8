// The about box: the banner, the product's name, the program file's version
// and a link to the maker's home page, all on white.
#pragma once

#include "libraries/kvui/KvDialog.h"

class KvHyperLink;

class CDlgAboutBox : public KvDialog {
public:
    explicit CDlgAboutBox(QWidget* parent = nullptr);

    KvHyperLink* HomeLink() const { return m_link; }

protected:
    void onInitDialog() override;

private:
    KvHyperLink* m_link;
};
