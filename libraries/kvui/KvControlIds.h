// Controls keep the numbers of the dialog templates: a control with id N is
// named "c<N>" and carries the property "kvId", so code and tests find it by
// that number.
#pragma once

#include <QString>
#include <QWidget>

inline QString KvControlName(int id) { return QStringLiteral("c%1").arg(id); }

void KvSetControlId(QWidget* control, int id);
// The control's id, or -1 when it has none.
int KvControlId(const QObject* control);

template <typename T = QWidget>
T* KvFindControl(const QWidget* root, int id)
{
    return root ? root->findChild<T*>(KvControlName(id)) : nullptr;
}
