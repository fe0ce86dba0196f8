// A property sheet that owns its pages: a wizard (a header band with the
// page's title and subtitle, one page at a time, Back/Next/Finish/Cancel)
// or a tabbed sheet (OK/Cancel and, when wanted, Apply). Six virtual hooks
// let a deriving sheet take part in the steps; the pages call them.
//
// Results of exec(): ID_WIZFINISH for a finished wizard, IDOK for a tabbed
// sheet closed with OK, IDCANCEL otherwise.
#pragma once

#include <QImage>
#include <vector>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "libraries/kvui/KvDialog.h"
#include "libraries/kvui/KvPropPage.h"
#include "libraries/kvui/KvTypeName.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

constexpr int ID_APPLY_NOW = 0x3021;
constexpr int ID_WIZBACK = 0x3023;
constexpr int ID_WIZNEXT = 0x3024;
constexpr int ID_WIZFINISH = 0x3025;

constexpr int PSWIZB_BACK = 0x1;
constexpr int PSWIZB_NEXT = 0x2;
constexpr int PSWIZB_FINISH = 0x4;
constexpr int PSWIZB_DISABLEDFINISH = 0x8;

class KvPropSheet : public KvDialog {
public:
    KvPropSheet(const QString& caption, QWidget* parent = nullptr, int firstPage = 0);
    KvPropSheet(int captionId, QWidget* parent = nullptr, int firstPage = 0);
    // Deletes every page.
    ~KvPropSheet() override;

    // Before the sheet is shown.
    void SetWizardMode(bool wizard) { m_wizard = wizard; }
    bool IsWizard() const { return m_wizard; }
    void SetApplyButton(bool shown) { m_applyShown = shown; }
    void SetHeaderImage(const QImage& image) { m_headerImage = image; }

    // The sheet takes the page; pages are shown in the order added.
    void AddPage(KvPropPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    KvPropPage* GetPage(int index) const;
    int GetPageIndex(const KvPropPage* page) const;
    int GetActiveIndex() const { return m_active; }
    KvPropPage* GetActivePage() const { return GetPage(m_active); }

    void SetWizardButtons(int buttons);
    int GetWizardButtons() const { return m_wizardButtons; }
    // A page with unapplied changes enables Apply.
    void SetModified(bool modified);

    // The first page of type T (or derived from it), or null.
    template <typename T>
    void FindPage(T*& page) const
    {
        page = nullptr;
        for (KvPropPage* candidate : m_pages)
            if ((page = dynamic_cast<T*>(candidate)) != nullptr)
                return;
    }
    // The same; raises when the sheet has no such page.
    template <typename T>
    void GetPage(T*& page) const
    {
        FindPage(page);
        if (!page)
            KV_THROW(Error::KvExceptionText, StrFormat("Failed to find page %s", KvTypeName<T>()));
    }

    // The hooks. Next and Back answer as a page does: 0 the neighbouring
    // page, -1 stay, or a page's template id.
    virtual bool OnWizardFinish() { return true; }
    virtual int OnWizardNext(KvPropPage* /*page*/) { return 0; }
    virtual int OnWizardBack(KvPropPage* /*page*/) { return 0; }
    virtual void OnOK() {}
    virtual void OnCancel() {}
    virtual bool OnApply() { return true; }

protected:
    void onInitDialog() override;
    void onOK() override;
    void onCancel() override;

private:
    void BuildFrame();
    void AddPageKeys();
    // The next (1) or previous (-1) page, by the keyboard.
    void StepPage(int step);
    void FocusFirstField(KvPropPage* page);
    void ActivatePage(int index);
    bool LeavePage();
    void PressBack();
    void PressNext();
    void PressFinish();
    void PressOk();
    bool ApplyAll();
    void MoveTo(int result, int neighbour);
    void ShowHeader(const KvPropPage* page);

    QString m_caption;
    int m_firstPage;
    bool m_wizard = false;
    bool m_applyShown = true;
    QImage m_headerImage;
    std::vector<KvPropPage*> m_pages;
    int m_active = -1;
    int m_wizardButtons = 0;

    QWidget* m_headerBand = nullptr;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_headerSubtitle = nullptr;
    QLabel* m_headerPicture = nullptr;
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_apply = nullptr;
};
