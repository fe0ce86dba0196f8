// The declarations of a `style` attribute, in order, as the in-memory engine
// reads and rewrites them.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace Html {

class InlineStyle {
public:
    explicit InlineStyle(const QString& text);

    // The value of the property (name without regard to case), "" when unset.
    QString Get(const QString& property) const;
    void Set(const QString& property, const QString& value);
    // False when the property was not set.
    bool Remove(const QString& property);
    // "name: value; name: value;".
    QString Text() const;

private:
    QList<QPair<QString, QString>> m_declarations;
};

}  // namespace Html
