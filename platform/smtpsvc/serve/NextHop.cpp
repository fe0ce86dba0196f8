#include "platform/smtpsvc/serve/NextHop.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/cdo/LineEnds.h"
#include "platform/smtpsvc/SmtpAddress.h"
#include "platform/win32/CStringT.h"

namespace SmtpSvc {
namespace {

constexpr long kConnectSeconds = 30;
constexpr long kIdleConnectionSeconds = 2;

bool HasBareLineFeed(std::string_view message)
{
    for (size_t at = message.find('\n'); at != std::string_view::npos; at = message.find('\n', at + 1))
        if (at == 0 || message[at - 1] != '\r')
            return true;
    return false;
}

size_t ReadUpload(char* buffer, size_t size, size_t count, void* source)
{
    auto& rest = *static_cast<std::string_view*>(source);
    const size_t length = std::min(size * count, rest.size());
    std::memcpy(buffer, rest.data(), length);
    rest.remove_prefix(length);
    return length;
}

struct Recipients {
    curl_slist* list = nullptr;
    ~Recipients() { curl_slist_free_all(list); }
};

}  // namespace

NextHop::NextHop(SmtpEndpoint endpoint, std::chrono::seconds timeLimit)
    : m_endpoint(std::move(endpoint)), m_timeLimit(timeLimit), m_url("smtp://" + FormatSmtpEndpoint(m_endpoint))
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

NextHop::~NextHop()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
}

size_t NextHop::Watch(CURL*, int type, char* data, size_t size, void* self)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto& hop = *static_cast<NextHop*>(self);
    hop.m_partialLine.append(data, size);
    for (size_t end; (end = hop.m_partialLine.find('\n')) != std::string::npos;) {
        std::string_view line(hop.m_partialLine.data(), end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        hop.ReplyLine(line);
        hop.m_partialLine.erase(0, end + 1);
    }
    if (hop.m_partialLine.size() > 4096)
        hop.m_partialLine.clear();
    return 0;
}

void NextHop::ReplyLine(std::string_view line)
{
    if (line.size() < 3 || line.find_first_not_of("0123456789") < 3 || (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
        return;
    const int code = std::stoi(std::string(line.substr(0, 3)));
    const std::string_view text = line.size() > 4 ? line.substr(4) : std::string_view();
    if (code == 220)  // a new connection's greeting: what it offers comes next
        m_offersSmtpUtf8 = false;
    else if (code == 250 && Platform::CompareNoCase<char>(text.substr(0, text.find(' ')), "SMTPUTF8") == 0)
        m_offersSmtpUtf8 = true;
    // All the lines of a reply. Only the replies from MAIL on speak for the
    // message: a refused greeting or EHLO is the server's fault.
    m_replyText += (m_replyText.empty() ? "" : "\n") + std::string(text);
    if (line.size() > 3 && line[3] == '-')
        return;
    if (code >= 400 && m_mailSent)
        m_lastRefusal = {code, m_replyText};
    m_replyText.clear();
}

int NextHop::BeforeMail(void* self, char*, char*, int, int)
{
    // The server has greeted and told what it offers: MAIL comes next.
    auto& hop = *static_cast<NextHop*>(self);
    hop.m_missingSmtpUtf8 = hop.m_needsSmtpUtf8 && !hop.m_offersSmtpUtf8;
    hop.m_mailSent = !hop.m_missingSmtpUtf8;
    return hop.m_missingSmtpUtf8 ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

bool NextHop::Send(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& error,
                   std::chrono::steady_clock::time_point deadline)
{
    const std::string where = "the next hop " + FormatSmtpEndpoint(m_endpoint);
    m_refusal = {0, {}};
    using namespace std::chrono;
    const auto now = steady_clock::now();
    milliseconds timeLimit = duration_cast<milliseconds>(m_timeLimit);
    if (deadline < now + timeLimit)
        timeLimit = duration_cast<milliseconds>(deadline - now);
    if (timeLimit <= milliseconds(0)) {
        error = where + " was not given the message: no time was left for it";
        return false;
    }
    if (!m_curl && !(m_curl = curl_easy_init())) {
        error = where + " cannot be reached: libcurl cannot start";
        return false;
    }
    // Every line ends in CR LF (libcurl dot-stuffs such lines).
    std::string converted;
    if (HasBareLineFeed(message)) {
        converted = Cdo::LfToCrLf(message);
        message = converted;
    }
    m_needsSmtpUtf8 = !IsAscii(envelope.sender);
    Recipients recipients;
    for (const std::string& address : envelope.recipients) {
        m_needsSmtpUtf8 = m_needsSmtpUtf8 || !IsAscii(address);
        curl_slist* more = curl_slist_append(recipients.list, address.c_str());
        if (!more) {
            error = where + ": out of memory";
            return false;
        }
        recipients.list = more;
    }
    std::string_view rest = message;
    char failure[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(m_curl, CURLOPT_URL, m_url.c_str());
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXAGE_CONN, kIdleConnectionSeconds);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimit.count()));
    // The server's replies, for what it offers and why it refused.
    curl_easy_setopt(m_curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGFUNCTION, Watch);
    curl_easy_setopt(m_curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_PREREQFUNCTION, BeforeMail);
    curl_easy_setopt(m_curl, CURLOPT_PREREQDATA, this);
    m_missingSmtpUtf8 = false;
    m_mailSent = false;
    m_lastRefusal = {0, {}};
    m_partialLine.clear();
    m_replyText.clear();
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, failure);
    curl_easy_setopt(m_curl, CURLOPT_MAIL_FROM, envelope.sender.c_str());
    curl_easy_setopt(m_curl, CURLOPT_MAIL_RCPT, recipients.list);
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, &rest);
    const CURLcode result = curl_easy_perform(m_curl);
    long reply = 0;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &reply);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, nullptr);
    if (result == CURLE_OK)
        return true;
    if (m_missingSmtpUtf8) {
        error = where + " does not offer SMTPUTF8, which the message's UTF-8 addresses need";
    } else {
        error = where + " did not take the message: " + (failure[0] ? failure : curl_easy_strerror(result));
        if (reply > 0)
            error += " (reply " + std::to_string(reply) + ")";
        if (result != CURLE_OPERATION_TIMEDOUT)
            m_refusal = m_lastRefusal;
    }
    // The next message starts on a new connection, whatever state this one is in.
    curl_easy_cleanup(m_curl);
    m_curl = nullptr;
    return false;
}

}  // namespace SmtpSvc
