// The list of a rule's suppression phrases: one row per phrase (the phrase,
// where it is searched, whether it is removed), full-row selection, and a
// plain header whose clicks sort nothing. The rows point to the phrases
// without owning them.
#pragma once

#include <functional>

#include "libraries/kvui/KvListCtrl.h"

class CContentFilter;

class CPhraseListCtrl : public KvListCtrl {
public:
    explicit CPhraseListCtrl(QWidget* parent = nullptr);

    // The three columns; the phrase column narrowed by the scroll bar.
    void InitColumns();
    // Column 0 of `row` inserts a row there; the texts come from `filter`.
    void InsertFilter(int row, CContentFilter* filter);
    // Rewrites the row's three texts from its phrase.
    void UpdateRow(int row);
    CContentFilter* GetFilter(int row) const;
    // The first row whose phrase equals `phrase` as a whole, letter case
    // ignored; -1 when there is none.
    int FindPhrase(const QString& phrase) const;
    // The only selected row, current and focused.
    void SelectRow(int row);

    // Called after a double click: the row hit, -1 below the rows.
    void SetDoubleClickHandler(std::function<void(int row)> handler) { m_doubleClicked = std::move(handler); }

    // "Temacie wiadomości", "Treści wiadomości", "Temacie i treści
    // wiadomości" for 0, 1, 2; empty for any other value.
    static QString GetSearchInText(int searchIn);
    // "Tak" or "Nie".
    static QString GetRemoveText(bool remove);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void(int row)> m_doubleClicked;
};
