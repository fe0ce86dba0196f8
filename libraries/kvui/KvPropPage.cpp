/*
 * Connects one page of a property sheet to its sheet. The constructors resolve the header texts
 * and caption and all end in the first one. The wizard handlers check the page's fields through
 * readFields before they call the sheet's hook, and turn a KvException into a message box. OK,
 * Cancel and Apply pass straight to the sheet when there is one.
 */
#include "libraries/kvui/KvPropPage.h"

#include "base/KvException.h"
#include "platform/win32/MessageBox.h"
#include "libraries/kvui/KvPropSheet.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceModule.h"
#include "libraries/kvui/KvResourceStore.h"

KvPropPage::KvPropPage(KvPropSheet* sheet, int templateId, const QString& headerTitle, const QString& headerSubtitle,
                       int captionId, bool header)
    : m_sheet(sheet), m_templateId(templateId)
{
    m_caption = captionId != 0 ? KvString(captionId) : KvResourceStore::Instance().DialogText(templateId, 0, QString());
    SetHeader(headerTitle, headerSubtitle, header);
}

KvPropPage::KvPropPage(KvPropSheet* sheet, int templateId, int titleId, int subtitleId, int captionId, bool header)
    : KvPropPage(sheet, templateId, KvString(titleId), KvString(subtitleId), captionId, header)
{
}

namespace {
// This runs before the delegated constructor, so both strings are QStrings before the module
// object is destroyed at the end of the call.
std::pair<QString, QString> HeaderFromModules(const char* modules, int titleId, int subtitleId)
{
    const KvResourceModule module(modules);
    return {QStringFromAnsi(module.LoadString(titleId)), QStringFromAnsi(module.LoadString(subtitleId))};
}
}  // namespace

KvPropPage::KvPropPage(KvPropSheet* sheet, const char* modules, int templateId, int titleId, int subtitleId,
                       int captionId, bool header)
    : KvPropPage(sheet, templateId, HeaderFromModules(modules, titleId, subtitleId), captionId, header)
{
}

KvPropPage::KvPropPage(KvPropSheet* sheet, int templateId, const std::pair<QString, QString>& header, int captionId,
                       bool hasHeader)
    : KvPropPage(sheet, templateId, header.first, header.second, captionId, hasHeader)
{
}

KvPropPage::~KvPropPage() = default;

void KvPropPage::SetHeader(const QString& title, const QString& subtitle, bool header)
{
    m_headerTitle = title;
    m_headerSubtitle = subtitle;
    m_header = header;
}

void KvPropPage::SetCaption(const QString& caption) { m_caption = caption; }

bool KvPropPage::OnSetActive()
{
    if (m_sheet && m_sheet->IsWizard()) {
        const int count = m_sheet->GetPageCount();
        const int index = m_sheet->GetPageIndex(this);
        // Example: with 3 pages, index 0 gets Next, index 1 Back and Next, and index 2 Back and
        // Finish; a single page gets only Finish.
        m_sheet->SetWizardButtons((index > 0 ? PSWIZB_BACK : 0) | (index < count - 1 ? PSWIZB_NEXT : PSWIZB_FINISH));
    }
    return true;
}

// A page can be left only when its fields pass their checks.
bool KvPropPage::OnKillActive() { return readFields(); }

int KvPropPage::CallSheetStep(const std::function<int()>& hook)
{
    // A page whose fields do not pass their checks is not left.
    if (!readFields())
        return -1;
    try {
        return hook();
    } catch (const Error::KvException& e) {
        e.ShowExceptionBox(MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
        return -1;
    }
}

int KvPropPage::OnWizardNext()
{
    // A page without a sheet answers 0, meaning the neighbouring page.
    if (!m_sheet)
        return 0;
    return CallSheetStep([this] { return m_sheet->OnWizardNext(this); });
}

int KvPropPage::OnWizardBack()
{
    if (!m_sheet)
        return 0;
    return CallSheetStep([this] { return m_sheet->OnWizardBack(this); });
}

// Without a sheet, Finish always succeeds.
bool KvPropPage::OnWizardFinish() { return m_sheet ? m_sheet->OnWizardFinish() : true; }

void KvPropPage::OnOK()
{
    if (m_sheet)
        m_sheet->OnOK();
}

void KvPropPage::OnCancel()
{
    if (m_sheet)
        m_sheet->OnCancel();
}

bool KvPropPage::OnApply()
{
    if (m_sheet)
        return m_sheet->OnApply();
    // Without a sheet, Apply falls back to OnOK, which does something only in a page that
    // overrides it.
    OnOK();
    return true;
}
