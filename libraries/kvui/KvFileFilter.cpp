/*
 * Converts a pipe-separated filter list into Qt's form joined by ";;", pairing each name with its
 * patterns, which are separated by semicolons.
 */
#include "libraries/kvui/KvFileFilter.h"

#include <QStringList>

QString KvQtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // A last part with no pattern part after it is ignored.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i].trimmed();
        const QString patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        if (name.isEmpty() && patterns.isEmpty())
            break;  // the closing "||"
        const qsizetype open = name.lastIndexOf(QLatin1Char('('));
        if (name.endsWith(QLatin1Char(')')) && open >= 0)
            name = name.left(open).trimmed();
        filters << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    return filters.join(QStringLiteral(";;"));
}
