/*
 * Marks a control with its number twice, as its object name for lookups and as the "kvId" property
 * read back here.
 */
#include "libraries/kvui/KvControlIds.h"

#include <QVariant>

void KvSetControlId(QWidget* control, int id)
{
    control->setObjectName(KvControlName(id));
    control->setProperty("kvId", id);
}

int KvControlId(const QObject* control)
{
    bool ok = false;
    const int id = control ? control->property("kvId").toInt(&ok) : -1;
    return ok ? id : -1;
}
