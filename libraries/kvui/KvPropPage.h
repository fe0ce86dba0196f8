// A page of a property sheet (KvPropSheet): a wizard step or a tab. It knows
// its sheet, sets the wizard buttons from its position, hands Next, Back,
// Finish, OK, Cancel and Apply to the sheet's hooks, and runs every handler
// guarded like KvDialog.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <utility>

#include "libraries/kvui/KvWindowT.h"

class KvPropSheet;

class KvPropPage : public KvWindowT<QWidget> {
public:
    // The header texts given; `captionId` 0 takes the caption of the page's
    // dialog template.
    KvPropPage(KvPropSheet* sheet, int templateId, const QString& headerTitle, const QString& headerSubtitle,
               int captionId = 0, bool header = true);
    // The header texts from the program's string resources.
    KvPropPage(KvPropSheet* sheet, int templateId, int titleId, int subtitleId, int captionId = 0,
               bool header = true);
    // The header texts from the first loadable of a ";"-separated list of
    // resource modules, unloaded again at once; raises when none loads.
    KvPropPage(KvPropSheet* sheet, const char* modules, int templateId, int titleId, int subtitleId,
               int captionId = 0, bool header = true);
    ~KvPropPage() override;

    void SetHeader(const QString& title, const QString& subtitle, bool header);
    const QString& HeaderTitle() const { return m_headerTitle; }
    const QString& HeaderSubtitle() const { return m_headerSubtitle; }
    bool HasHeader() const { return m_header; }
    int TemplateId() const { return m_templateId; }
    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    KvPropSheet* Sheet() const { return m_sheet; }

    // The page's answers to the sheet. Results of Next and Back: 0 the
    // neighbouring page, -1 stay, or the template id of the page to show.
    virtual bool OnSetActive();
    virtual bool OnKillActive();
    virtual int OnWizardNext();
    virtual int OnWizardBack();
    virtual bool OnWizardFinish();
    virtual void OnOK();
    virtual void OnCancel();
    virtual bool OnApply();

private:
    friend class KvPropSheet;
    KvPropPage(KvPropSheet* sheet, int templateId, const std::pair<QString, QString>& header, int captionId,
               bool hasHeader);
    int CallSheetStep(const std::function<int()>& hook);

    KvPropSheet* m_sheet;
    int m_templateId;
    QString m_headerTitle;
    QString m_headerSubtitle;
    bool m_header = false;
    QString m_caption;
    bool m_initialised = false;
};
