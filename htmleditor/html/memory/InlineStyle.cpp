/*
 * Parses a `style` attribute into ordered name and value pairs with lower-case names, holding one
 * entry per property regardless of case. Set replaces a value in place, keeping the property's
 * position, and appends new properties; Text writes the list back in that order.
 */
#include "htmleditor/html/memory/InlineStyle.h"

namespace Html {

InlineStyle::InlineStyle(const QString& text)
{
    // Empty pieces, such as the one after a trailing ';', are skipped.
    for (const QString& declaration : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = declaration.indexOf(QLatin1Char(':'));
        // A piece with no colon, or one that starts with it, is dropped.
        if (colon <= 0)
            continue;
        const QString name = declaration.left(colon).trimmed().toLower();
        const QString value = declaration.mid(colon + 1).trimmed();
        // A repeated property goes through Set, so "color: red; COLOR: blue" keeps one entry at
        // the first position with value "blue".
        if (!name.isEmpty() && !value.isEmpty())
            Set(name, value);
    }
}

QString InlineStyle::Get(const QString& property) const
{
    for (const auto& declaration : m_declarations)
        if (declaration.first.compare(property, Qt::CaseInsensitive) == 0)
            return declaration.second;
    return QString();
}

void InlineStyle::Set(const QString& property, const QString& value)
{
    if (property.isEmpty())
        return;  // as the DOM: no such property
    for (auto& declaration : m_declarations) {
        if (declaration.first.compare(property, Qt::CaseInsensitive) == 0) {
            declaration.second = value;
            return;
        }
    }
    m_declarations.append({property.toLower(), value});
}

bool InlineStyle::Remove(const QString& property)
{
    // removeIf returns how many entries went; since names are unique, that is 0 or 1.
    return m_declarations.removeIf([&property](const auto& declaration) {
        return declaration.first.compare(property, Qt::CaseInsensitive) == 0;
    }) > 0;
}

QString InlineStyle::Text() const
{
    QStringList parts;
    for (const auto& declaration : m_declarations)
        parts << declaration.first + QStringLiteral(": ") + declaration.second + QLatin1Char(';');
    // Declarations are joined by spaces, e.g. "color: red; width: 5px;"; an empty list gives "".
    return parts.join(QLatin1Char(' '));
}

}  // namespace Html
