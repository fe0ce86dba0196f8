/*
 * Edits one phrase, its search-in index and its removal flag, held in members that exchangeFields
 * moves to and from the controls. Typing in the phrase calls OnPhraseChange, which enables OK only
 * for a phrase that is not blank. onOK reads the fields back and asks before keeping a short
 * phrase, and callers then read the results through the getters.
 */
#include "admin/settings/CDlgContentFilterCriteria.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "admin/settings/CPhraseListCtrl.h"
#include "admin/settings/SettingsControls.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"
#include "rules/CContentFilter.h"

namespace {
constexpr int kIdsShortPhrase = 224;
}  // namespace

CDlgContentFilterCriteria::CDlgContentFilterCriteria(const CStringA& phrase, int searchIn, bool remove,
                                                     QWidget* parent)
    : KvDialog(kTemplateId, parent), m_phrase(phrase), m_searchIn(searchIn), m_remove(remove)
{
    const auto text = [](int id) { return TemplateText(kTemplateId, id); };
    setWindowTitle(text(0));
    setTemplateSize(240, 92);
    auto* phraseEdit = place(new QLineEdit(this), kPhrase, 60, 7, 173, 13);
    place(AddBuddyLabel(this, text(-kPhrase), phraseEdit), -1, 7, 9, 50, 8);
    auto* places = place(new QComboBox(this), kSearchIn, 60, 26, 173, 14);
    place(AddBuddyLabel(this, text(-kSearchIn), places), -1, 7, 29, 50, 8);
    place(new QCheckBox(text(kRemove), this), kRemove, 60, 46, 173, 10);
    AddOkCancel(*this, kTemplateId, 129, 71);
    connectGuarded(phraseEdit, &QLineEdit::textChanged, [this](const QString&) { OnPhraseChange(); });
}

void CDlgContentFilterCriteria::onInitDialog()
{
    auto* searchIn = item<QComboBox>(kSearchIn);
    // Filled before the base call so m_searchIn, exchanged as an index into this list, has an
    // entry to select; the order of these three values fixes what each index means.
    for (int value : {CContentFilter::kSubject, CContentFilter::kBody, CContentFilter::kSubjectAndBody})
        searchIn->addItem(CPhraseListCtrl::GetSearchInText(value));
    KvDialog::onInitDialog();
    // Runs after the base call so OK's state follows the phrase the dialog opened with; an empty
    // phrase starts with OK disabled.
    OnPhraseChange();
}

void CDlgContentFilterCriteria::exchangeFields(KvDataExchange& dx)
{
    DdxText(dx, kPhrase, m_phrase);
    DdxComboIndex(dx, kSearchIn, m_searchIn);
    DdxCheck(dx, kRemove, m_remove);
}

CStringA CDlgContentFilterCriteria::GetPhrase() const
{
    // Trim changes its own string, so a copy is trimmed and m_phrase stays as typed: "  spam "
    // gives "spam".
    CStringA phrase = m_phrase;
    return phrase.Trim();
}

void CDlgContentFilterCriteria::OnPhraseChange()
{
    // Only the phrase: the other fields may not be written to their controls yet.
    CStringA phrase = AnsiFromQString(item<QLineEdit>(kPhrase)->text());
    item(IDOK)->setEnabled(!phrase.Trim().IsEmpty());
}

void CDlgContentFilterCriteria::onOK()
{
    if (!readFields())
        return;
    // The length is counted after trimming: " ab " has 2 characters, below 4, so the user is
    // asked, and any answer but Yes keeps the dialog open for editing.
    if (GetPhrase().GetLength() < kMinimumLength &&
        KvMessageBox(KvString(kIdsShortPhrase), MB_YESNO | MB_ICONQUESTION, QString(), this) != IDYES)
        return;
    done(IDOK);
}
