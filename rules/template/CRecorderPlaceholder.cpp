/*
 * Recognises one "[label]" field at a time for the character-by-character feed (see IRecorder.h)
 * and replaces it with the user's value. Feed moves from idle to collecting on '['. Letters and
 * the like are added to the label. A ']' looks the label up through GetFieldValue. Any other
 * character gives back the collected text as StateText without taking that character, so the
 * caller feeds it again after Reset. GetOutput only returns the recorder to idle, so a caller that
 * reads the output must call Reset before reusing the recorder.
 */
#include "rules/template/CRecorderPlaceholder.h"

#include "base/StrFormat.h"
#include "rules/ad/CPropertyNamesContainer.h"

namespace Parser {

CRecorderPlaceholder::CRecorderPlaceholder(int mode, const CRefCountPtr<AD::CUserAdData>& user, bool escape)
    : IRecorder(mode, user), m_data(user ? user->GetResultset() : nullptr), m_escape(escape)
{
}

CRecorderPlaceholder::~CRecorderPlaceholder() = default;

void CRecorderPlaceholder::Reset()
{
    m_state = StateIdle;
    m_output.Empty();
    m_label.Empty();
}

CStringW CRecorderPlaceholder::GetOutput()
{
    m_state = StateIdle;
    return m_output;
}

bool CRecorderPlaceholder::IsLabelChar(char16_t c)
{
    // CR and LF are allowed so that a label can wrap across lines; Normalise removes them before
    // the lookup.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' ||
           c == u'.' || c == u'-' || c == u'\r' || c == u'\n';
}

void CRecorderPlaceholder::Finish(int state, const CStringW& output)
{
    m_output = output;
    m_label.Empty();
    m_state = state;
}

void CRecorderPlaceholder::Feed(const char16_t* current, int /*index*/)
{
    const char16_t c = *current;
    if (c == 0)
        return;
    if (m_state == StateIdle) {
        if (c == u'[') {
            m_label.Empty();
            // The '[' is kept, so an unknown label is given back as it was written.
            m_label.AppendChar(c);
            m_state = StateCollecting;
        }
        return;
    }
    if (m_state != StateCollecting)
        return;

    if (c == u'[') {
        // A new field may start here: give back what came before it.
        Finish(StateText, m_label);
    } else if (c == u']') {
        m_label.AppendChar(c);
        // Example: "[First\r\nName]" becomes "[FirstName]" before the lookup.
        Normalise(m_label);
        CStringW value;
        if (GetFieldValue(m_label, value)) {
            // Line breaks become "<br />" only after GetFieldValue has encoded the value, so the
            // inserted tag itself is not encoded.
            if (IsHtml())
                value.Replace(u"\r\n", u"<br />");
            if (m_escape) {
                CStringW escaped;
                for (int i = 0; i < value.GetLength(); ++i) {
                    const char16_t v = value[i];
                    // Anything above '~' (0x7E) becomes an entity, e.g. 'é' (0xE9) becomes
                    // "&#x00E9;"; ASCII, including any "<br />" added above, stays as it is.
                    if (v > u'~')
                        escaped += StrFormat(u"&#x%04X;", static_cast<unsigned>(v));
                    else
                        escaped.AppendChar(v);
                }
                value = escaped;
            }
            Finish(StateField, value);
        } else {
            // Written back without its ']', which the parser then takes as text.
            Finish(StateText, m_label.Left(m_label.GetLength() - 1));
        }
    } else if (IsLabelChar(c)) {
        m_label.AppendChar(c);
    } else {
        Finish(StateText, m_label);
    }
}

void CRecorderPlaceholder::Normalise(CStringW& label) const
{
    label.Trim();
    label.Remove(u'\r');
    label.Remove(u'\n');
    if (IsHtml()) {
        // Each pass halves runs of blanks, so the loop repeats until none are left: three blanks
        // become two, then one.
        while (label.Replace(u"  ", u" ") > 0) {
        }
    }
}

bool CRecorderPlaceholder::GetFieldValue(const CStringW& label, CStringW& value) const
{
    value.Empty();
    const CStringA narrowLabel(label);
    const AD::CPropertyNamesContainer& fields = AD::CPropertyNamesContainer::GetInstance();
    // The label is narrowed and checked against the shared list of field names; a label that is
    // not in that list is not a field at all, as opposed to a field with no value.
    if (!fields.IsPlaceholder(narrowLabel))
        return false;
    if (!m_data)
        return true;
    const AD::KvADValuePtr attribute = m_data->GetValue(fields.GetAttributeName(narrowLabel));
    if (!attribute)
        return true;
    const CStringW text = attribute->ToString();
    // Only the stored value is encoded; the label plays no part in it.
    value = IsHtml() ? EncodeHtml(text) : text;
    return true;
}

CStringW CRecorderPlaceholder::EncodeHtml(const CStringW& text)
{
    CStringW encoded(text);
    // '&' goes first; otherwise the '&' of the entities added below would be encoded again,
    // turning "<" into "&amp;lt;".
    encoded.Replace(u"&", u"&amp;");
    encoded.Replace(u"<", u"&lt;");
    encoded.Replace(u">", u"&gt;");
    encoded.Replace(u"\"", u"&quot;");
    encoded.Replace(u"'", u"&#39;");
    return encoded;
}

}  // namespace Parser
