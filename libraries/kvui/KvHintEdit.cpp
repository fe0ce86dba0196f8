#include "libraries/kvui/KvHintEdit.h"

#include <QEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

class HintSelector : public QObject {
public:
    HintSelector(QLineEdit* edit, const QString& hint) : QObject(edit), m_edit(edit), m_hint(hint) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_edit && event->type() == QEvent::FocusIn && m_edit->text() == m_hint) {
            // After the event that brought the focus: a click places the
            // caret first, which would undo the selection.
            QTimer::singleShot(0, m_edit, [edit = m_edit, hint = m_hint] {
                if (edit->hasFocus() && edit->text() == hint)
                    edit->selectAll();
            });
        }
        return false;
    }

private:
    QLineEdit* m_edit;
    QString m_hint;
};

}  // namespace

void KvSelectHintOnFocus(QLineEdit* edit, const QString& hint)
{
    edit->installEventFilter(new HintSelector(edit, hint));
}
