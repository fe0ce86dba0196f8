/*
 * Splits a Perl-syntax expression into its top-level alternatives and lists, for each one, literal
 * strings that every match of it must contain. Reader moves a single cursor, m_at, through the
 * text. Alternatives calls Sequence once per alternative. Sequence reads each item with ReadAtom
 * and its quantifier with ReadRepeat, joins adjacent literal characters into runs, and goes
 * through Group for parentheses, where each branch is cut down to its MostTelling requirement. Any
 * syntax outside this subset throws Unknown, which Read turns into an empty optional.
 */
#include "processor/RequiredLiterals.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace RequiredLiterals {

namespace {

// Raised on syntax this reading does not follow.
struct Unknown {};

// Runs of one repeated character are cut at this length (a shorter run is
// still in every match); so are repeat counts.
constexpr size_t kLongestRepeat = 64;
constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

bool IsAsciiAlnum(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// One item of a sequence, as far as literals go.
struct Atom {
    // kLiteral is one character and kGroup a group with a requirement. kOther consumes text but
    // yields no literal, and kZeroWidth consumes nothing; both of these end the current run.
    enum Kind { kLiteral, kGroup, kOther, kZeroWidth };

    static Atom Literal(char16_t c) { return {kLiteral, c, {}}; }
    static Atom ZeroWidth() { return {kZeroWidth, 0, {}}; }
    static Atom Other() { return {kOther, 0, {}}; }

    Kind kind = kOther;
    char16_t literal = 0;
    AnyOf group;  // kGroup: one of these occurs wherever the group matched
};

struct Repeat {
    size_t min = 1;
    size_t max = 1;
    bool present = false;
};

class Reader {
public:
    explicit Reader(std::u16string_view text) : m_text(text) {}

    std::vector<Alternative> Alternatives()
    {
        std::vector<Alternative> alternatives;
        for (;;) {
            const size_t start = m_at;
            std::vector<AnyOf> required = Sequence(true);
            // The text is a view into the expression given to Read, so it is valid only while that
            // expression is. An empty expression or a trailing separator gives an alternative with
            // empty text and no requirements.
            alternatives.push_back({m_text.substr(start, m_at - start), std::move(required)});
            if (AtEnd())
                return alternatives;
            // At the top level Sequence stops only on `|` or a line feed; a stray `)` reaches
            // ReadAtom and throws instead.
            Next();  // the `|` or line feed between two alternatives
        }
    }

private:
    bool AtEnd() const { return m_at >= m_text.size(); }
    char16_t Peek() const { return AtEnd() ? char16_t(0) : m_text[m_at]; }
    char16_t Next()
    {
        if (AtEnd())
            throw Unknown();
        return m_text[m_at++];
    }

    // Items up to the end of a branch: `|`, the group's `)`, or at the top
    // level a line feed.
    std::vector<AnyOf> Sequence(bool topLevel)
    {
        std::vector<AnyOf> required;
        std::u16string run;  // literal characters that follow each other
        const auto endRun = [&] {
            if (!run.empty())
                required.push_back({run});
            run.clear();
        };
        while (!AtEnd()) {
            const char16_t c = Peek();
            if (c == u'|' || (topLevel && c == u'\n') || (!topLevel && c == u')'))
                break;
            Atom atom = ReadAtom();
            const Repeat repeat = ReadRepeat();
            switch (atom.kind) {
            case Atom::kLiteral:
                // An exact count up to kLongestRepeat keeps the run going: `ab{3}c` gives the one
                // string "abbbc". Otherwise the run takes the minimum count, capped at 64, and
                // ends, since what follows may stand after more copies: `ab+c` gives "ab" and "c",
                // and `ab?c` gives "a" and "c".
                if (repeat.min == repeat.max && repeat.min <= kLongestRepeat) {
                    run.append(repeat.min, atom.literal);
                } else {
                    run.append(std::min(repeat.min, kLongestRepeat), atom.literal);
                    endRun();
                }
                break;
            case Atom::kGroup:
                endRun();
                // A group that may be skipped (`?`, `*`, `{0,n}`) requires nothing; a repeated
                // group still requires one of its strings once.
                if (repeat.min > 0 && !atom.group.empty())
                    required.push_back(std::move(atom.group));
                break;
            case Atom::kOther:
                endRun();
                break;
            case Atom::kZeroWidth:
                // A quantifier on an anchor or lookaround is not followed. An anchor still ends
                // the run, so the literals on each side stay separate requirements.
                if (repeat.present)
                    throw Unknown();
                endRun();
                break;
            }
        }
        endRun();
        return required;
    }

    Atom ReadAtom()
    {
        const char16_t c = Next();
        switch (c) {
        case u'\\':
            return Escape();
        case u'[':
            SkipSet();
            return Atom::Other();
        case u'(':
            return Group();
        case u'.':
            return Atom::Other();
        case u'^':
        case u'$':
            return Atom::ZeroWidth();
        case u'*':
        case u'+':
        case u'?':
        case u'{':
        case u'}':
        case u']':
        case u')':
        case u'\n':
            // A quantifier with no item before it, a closer without its opener, or a line feed
            // inside a group (the top level stops before one) is not followed.
            throw Unknown();
        default:
            return Atom::Literal(c);
        }
    }

    Atom Escape()
    {
        const char16_t e = Next();
        if (e < 0x80 && !IsAsciiAlnum(e)) {
            // Word and buffer boundaries; every other punctuation stands for
            // itself.
            if (e == u'<' || e == u'>' || e == u'`' || e == u'\'')
                return Atom::ZeroWidth();
            if (e == u'\n')
                throw Unknown();
            return Atom::Literal(e);
        }
        switch (e) {
        case u't':
            return Atom::Literal(u'\t');
        case u'n':
            return Atom::Literal(u'\n');
        case u'r':
            return Atom::Literal(u'\r');
        case u'b':
        case u'B':
        case u'A':
        case u'z':
        case u'Z':
        case u'G':
            return Atom::ZeroWidth();
        case u'd':
        case u'D':
        case u's':
        case u'S':
        case u'w':
        case u'W':
            return Atom::Other();
        default:
            throw Unknown();
        }
    }

    // A bracketed set: one character, whatever it holds.
    void SkipSet()
    {
        // A leading `^`, and a `]` right after the opening (or after that `^`), are members of the
        // set, not its end.
        if (Peek() == u'^')
            Next();
        if (Peek() == u']')
            Next();
        for (;;) {
            const char16_t c = Next();
            if (c == u']')
                return;
            if (c == u'\n')
                throw Unknown();
            if (c == u'\\') {
                const char16_t e = Next();
                // Escaped punctuation and the listed class or control escapes are accepted; other
                // letters and digits are not.
                if (e == u'\n' || (IsAsciiAlnum(e) && std::u16string_view(u"dDsSwWtnr").find(e) == std::u16string_view::npos))
                    throw Unknown();
            } else if (c == u'[' && (Peek() == u':' || Peek() == u'=' || Peek() == u'.')) {
                // Next consumes the `:`, `=` or `.`, so `[:alpha:]` searches for the close ":]",
                // and the cursor then moves past those two units.
                const char16_t close[] = {Next(), u']', 0};
                const size_t end = m_text.find(close, m_at);
                if (end == std::u16string_view::npos || m_text.substr(m_at, end - m_at).find(u'\n') != std::u16string_view::npos)
                    throw Unknown();
                m_at = end + 2;
            }
        }
    }

    Atom Group()
    {
        bool lookaround = false;
        // `(?=`, `(?!`, `(?<=` and `(?<!` are lookarounds and `(?:` and `(?>` are plain groups;
        // flags, named groups and every other `(?` form throw.
        if (Peek() == u'?') {
            Next();
            const char16_t kind = Next();
            if (kind == u'=' || kind == u'!') {
                lookaround = true;
            } else if (kind == u'<' && (Peek() == u'=' || Peek() == u'!')) {
                Next();
                lookaround = true;
            } else if (kind != u':' && kind != u'>') {
                throw Unknown();
            }
        } else if (Peek() == u'*') {
            throw Unknown();
        }
        std::vector<std::vector<AnyOf>> branches;
        for (;;) {
            branches.push_back(Sequence(false));
            // Next throws at the end of the text, so a group without its `)` is not followed.
            const char16_t end = Next();
            if (end == u')')
                break;
            if (end != u'|')
                throw Unknown();
        }
        // What a lookaround needs need not be in the match: it adds nothing.
        if (lookaround)
            return Atom::ZeroWidth();
        // Whichever branch matched, its own most telling requirement holds.
        Atom atom{Atom::kGroup, 0, {}};
        for (const std::vector<AnyOf>& branch : branches) {
            // A branch with no requirement can match without any literal, so the whole group then
            // yields none.
            const AnyOf* best = MostTelling(branch);
            if (!best)
                return Atom::Other();
            // `(foo|ba(r|z))` gives "foo" from the first branch and "ba" from the second, whose
            // shortest string, 2, beats the inner group's 1. The group yields {"foo", "ba"}.
            for (const std::u16string& text : *best) {
                if (std::find(atom.group.begin(), atom.group.end(), text) == atom.group.end())
                    atom.group.push_back(text);
            }
        }
        return atom;
    }

    // The requirement whose shortest string is longest (fewer strings on a
    // tie); null for none.
    static const AnyOf* MostTelling(const std::vector<AnyOf>& required)
    {
        const AnyOf* best = nullptr;
        size_t bestShortest = 0;
        for (const AnyOf& any : required) {
            size_t shortest = kUnbounded;
            for (const std::u16string& text : any)
                shortest = std::min(shortest, text.size());
            if (!best || shortest > bestShortest || (shortest == bestShortest && any.size() < best->size())) {
                best = &any;
                bestShortest = shortest;
            }
        }
        return best;
    }

    Repeat ReadRepeat()
    {
        Repeat repeat;
        switch (Peek()) {
        case u'*':
            repeat = {0, kUnbounded, true};
            break;
        case u'+':
            repeat = {1, kUnbounded, true};
            break;
        case u'?':
            repeat = {0, 1, true};
            break;
        case u'{':
            Next();
            repeat.present = true;
            // A brace needs digits first, so `{,5}` throws; a max below the min or a missing `}`
            // throws too.
            repeat.min = Count();
            repeat.max = repeat.min;
            if (Peek() == u',') {
                Next();
                repeat.max = Peek() == u'}' ? kUnbounded : Count();
            }
            if (Peek() != u'}' || repeat.max < repeat.min)
                throw Unknown();
            break;
        default:
            return repeat;
        }
        Next();
        // Lazy and possessive forms repeat as often.
        if (Peek() == u'?' || Peek() == u'+')
            Next();
        return repeat;
    }

    size_t Count()
    {
        size_t value = 0;
        size_t digits = 0;
        while (Peek() >= u'0' && Peek() <= u'9') {
            // Clamped at 2^20 so that value * 10 cannot overflow: `{99999999}` reads as 1048576.
            value = std::min<size_t>(value * 10 + static_cast<size_t>(Next() - u'0'), 1u << 20);
            ++digits;
        }
        if (digits == 0)
            throw Unknown();
        return value;
    }

    std::u16string_view m_text;
    size_t m_at = 0;
};

}  // namespace

std::optional<std::vector<Alternative>> Read(std::u16string_view expression)
{
    // Only Unknown is caught; other exceptions, such as a failed allocation, pass to the caller.
    try {
        return Reader(expression).Alternatives();
    } catch (const Unknown&) {
        return std::nullopt;
    }
}

}  // namespace RequiredLiterals
