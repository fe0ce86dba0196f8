#include "platform/smtpsvc/serve/NextHop.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/cdo/LineEnds.h"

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

bool NextHop::Send(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& error)
{
    const std::string where = "the next hop " + FormatSmtpEndpoint(m_endpoint);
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
    Recipients recipients;
    for (const std::string& address : envelope.recipients) {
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
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT, static_cast<long>(m_timeLimit.count()));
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
    error = where + " did not take the message: " + (failure[0] ? failure : curl_easy_strerror(result));
    if (reply > 0)
        error += " (reply " + std::to_string(reply) + ")";
    // The next message starts on a new connection, whatever state this one is in.
    curl_easy_cleanup(m_curl);
    m_curl = nullptr;
    return false;
}

}  // namespace SmtpSvc
