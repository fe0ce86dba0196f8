#include "htmleditor/html/TemplateMarkers.h"

#include <QRegularExpression>
#include <algorithm>
#include <initializer_list>
#include <vector>

namespace Html {

QString RemovableBlockMarker(bool open)
{
    return open ? QStringLiteral("kv-rt") : QStringLiteral("kv-/rt");
}

namespace {

const QString kOpenTag = QStringLiteral("{rt}");
const QString kCloseTag = QStringLiteral("{/rt}");
const QString kOpenComment = QStringLiteral("<!--%1-->").arg(RemovableBlockMarker(true));
const QString kCloseComment = QStringLiteral("<!--%1-->").arg(RemovableBlockMarker(false));
// The same tags standing in a table right before a row that has no section
// around it: the parser puts a section start between them and the row, which
// the restore puts back in front of them.
const QString kOpenBeforeRow = QStringLiteral("<!--kv-rt-row-->");
const QString kCloseBeforeRow = QStringLiteral("<!--kv-/rt-row-->");
const QString kInertPrefix = QStringLiteral("kv-inert-");

// http-equiv="refresh" in a meta tag, quoted either way or not at all.
const QRegularExpression& RefreshAttribute()
{
    static const QRegularExpression pattern(QStringLiteral("(\\shttp-equiv\\s*=\\s*[\"']?)(\\s*refresh)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& InertRefreshAttribute()
{
    static const QRegularExpression pattern(QStringLiteral("(\\shttp-equiv\\s*=\\s*[\"']?)kv-inert-"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Where text stands in the nesting of tables; only text in a cell (or
// outside every table) stays where the parser finds it.
enum class Level { Table, Section, Row, Cell };

class TableNesting {
public:
    bool TextMoves() const { return !m_levels.empty() && m_levels.back() != Level::Cell; }
    bool InTableOnly() const { return !m_levels.empty() && m_levels.back() == Level::Table; }

    void Start(const QString& tag)
    {
        if (tag == u"table") {
            m_levels.push_back(Level::Table);
        } else if (m_levels.empty()) {
            return;
        } else if (tag == u"tbody" || tag == u"thead" || tag == u"tfoot") {
            PopWhile({Level::Row, Level::Cell});
            m_levels.push_back(Level::Section);
        } else if (tag == u"tr") {
            PopWhile({Level::Row, Level::Cell});
            m_levels.push_back(Level::Row);
        } else if (tag == u"td" || tag == u"th") {
            PopWhile({Level::Cell});
            if (m_levels.back() != Level::Row)
                m_levels.push_back(Level::Row);  // the row the parser makes
            m_levels.push_back(Level::Cell);
        } else if (tag == u"caption") {
            m_levels.push_back(Level::Cell);
        }
    }

    void End(const QString& tag)
    {
        if (tag == u"table")
            PopThrough(Level::Table, Level::Table);
        else if (tag == u"tbody" || tag == u"thead" || tag == u"tfoot")
            PopThrough(Level::Section, Level::Table);
        else if (tag == u"tr")
            PopThrough(Level::Row, Level::Section);
        else if (tag == u"td" || tag == u"th" || tag == u"caption")
            PopThrough(Level::Cell, Level::Table);
    }

private:
    void PopWhile(std::initializer_list<Level> levels)
    {
        while (!m_levels.empty() && std::find(levels.begin(), levels.end(), m_levels.back()) != levels.end())
            m_levels.pop_back();
    }

    // Closes up to and with the innermost `level`, not past `boundary`
    // (nor past a table), when the nesting has it there.
    void PopThrough(Level level, Level boundary)
    {
        for (auto it = m_levels.rbegin(); it != m_levels.rend(); ++it) {
            if (*it == level) {
                m_levels.erase(std::next(it).base(), m_levels.end());
                return;
            }
            if (*it == boundary || *it == Level::Table)
                return;
        }
    }

    std::vector<Level> m_levels;
};

bool IsNameChar(QChar c) { return c.isLetterOrNumber(); }

// Elements whose content is not markup.
bool IsRawText(const QString& tag)
{
    return tag == u"script" || tag == u"style" || tag == u"textarea" || tag == u"title" || tag == u"xmp";
}

// The end of the tag that starts at `start` (after its '>'), quotes
// respected; the text's length when it is not closed.
qsizetype TagEnd(const QString& html, qsizetype start)
{
    QChar quote;
    for (qsizetype i = start; i < html.size(); ++i) {
        const QChar c = html[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return html.size();
}

QString ProtectText(QString text, bool beforeRow)
{
    text.replace(kOpenTag, beforeRow ? kOpenBeforeRow : kOpenComment);
    text.replace(kCloseTag, beforeRow ? kCloseBeforeRow : kCloseComment);
    return text;
}

// Whether the tag at `at` starts a row or a cell, which the parser wraps in
// a section of its own when the table has none open.
bool StartsRow(const QString& html, qsizetype at)
{
    for (const QLatin1String tag : {QLatin1String("<tr"), QLatin1String("<td"), QLatin1String("<th")})
        if (html.mid(at, 3).compare(tag, Qt::CaseInsensitive) == 0 && at + 3 < html.size() &&
            !html[at + 3].isLetterOrNumber())
            return true;
    return false;
}

// The markers the parser left in front of the section it made, moved inside
// it, in front of the row they belong to.
QString RestoreMarkersBeforeRows(const QString& html)
{
    static const QRegularExpression pattern(QStringLiteral("((?:<!--kv-/?rt-row-->)+)(\\s*)(<tbody>)"));
    QString out = html;
    out.replace(pattern, QStringLiteral("\\2\\3\\1"));
    out.replace(kOpenBeforeRow, kOpenTag);
    out.replace(kCloseBeforeRow, kCloseTag);
    return out;
}

}  // namespace

QString ProtectTemplateMarkers(const QString& html)
{
    if (!html.contains(kOpenTag) && !html.contains(kCloseTag) && !html.contains(QLatin1String("refresh"), Qt::CaseInsensitive))
        return html;
    QString out;
    out.reserve(html.size() + 64);
    TableNesting nesting;
    qsizetype i = 0;
    while (i < html.size()) {
        if (html[i] != u'<') {
            qsizetype next = html.indexOf(u'<', i);
            if (next < 0)
                next = html.size();
            const QString text = html.mid(i, next - i);
            out += nesting.TextMoves() ? ProtectText(text, nesting.InTableOnly() && StartsRow(html, next)) : text;
            i = next;
            continue;
        }
        qsizetype end = 0;
        if (html.mid(i, 4) == u"<!--") {
            const qsizetype close = html.indexOf(QStringLiteral("-->"), i + 4);
            end = close < 0 ? html.size() : close + 3;
        } else {
            const bool closing = i + 1 < html.size() && html[i + 1] == u'/';
            qsizetype nameEnd = i + (closing ? 2 : 1);
            while (nameEnd < html.size() && IsNameChar(html[nameEnd]))
                ++nameEnd;
            const QString tag = html.mid(i + (closing ? 2 : 1), nameEnd - i - (closing ? 2 : 1)).toLower();
            if (tag.isEmpty() && i + 1 < html.size() && html[i + 1] != u'!' && html[i + 1] != u'?') {
                // A '<' that opens no tag is text.
                out += u'<';
                ++i;
                continue;
            }
            end = TagEnd(html, nameEnd);
            if (closing) {
                nesting.End(tag);
            } else if (tag == u"meta") {
                QString meta = html.mid(i, end - i);
                meta.replace(RefreshAttribute(), QStringLiteral("\\1") + kInertPrefix + QStringLiteral("\\2"));
                out += meta;
                i = end;
                continue;
            } else {
                nesting.Start(tag);
                if (IsRawText(tag)) {
                    const qsizetype close = html.indexOf(QStringLiteral("</") + tag, end, Qt::CaseInsensitive);
                    end = close < 0 ? html.size() : close;
                }
            }
        }
        out += html.mid(i, end - i);
        i = end;
    }
    return out;
}

QString RestoreTemplateMarkers(const QString& html)
{
    if (!html.contains(QStringLiteral("kv-")))
        return html;
    QString out = RestoreMarkersBeforeRows(html);
    out.replace(kOpenComment, kOpenTag);
    out.replace(kCloseComment, kCloseTag);
    out.replace(InertRefreshAttribute(), QStringLiteral("\\1"));
    return out;
}

}  // namespace Html
