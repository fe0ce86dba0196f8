#include "platform/smtpsvc/NoteDigest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>

namespace SmtpSvc {
namespace {

// The fields a mail server puts in front of a message each time it passes
// it on: they differ from try to try.
constexpr std::string_view kTraceFields[] = {"received", "return-path", "delivered-to", "x-original-to"};

// Looks no further than the first character after the name that is no
// blank, so a line that is there whole tells as much as the whole message.
bool IsTraceField(std::string_view line)
{
    for (std::string_view name : kTraceFields) {
        if (line.size() <= name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = (line[i] | 0x20) == name[i];  // the names are lower-case letters and '-'
        if (!same)
            continue;
        size_t at = name.size();
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        if (at < line.size() && line[at] == ':')
            return true;
    }
    return false;
}

// Fetched once for the process: naming the digest by EVP_sha256() at each
// start would look it up in OpenSSL's provider tables again every time.
const EVP_MD* Sha256()
{
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return sha256;
}

}  // namespace

void NoteDigest::FreeContext::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

NoteDigest::NoteDigest() { Reset(); }

NoteDigest::~NoteDigest() = default;

size_t NoteDigest::AfterTraceFields(std::string_view message)
{
    size_t at = 0;
    while (at < message.size() && IsTraceField(message.substr(at))) {
        size_t end = message.find('\n', at);
        // A field and the lines that continue it.
        while (end != std::string_view::npos && end + 1 < message.size() &&
               (message[end + 1] == ' ' || message[end + 1] == '\t'))
            end = message.find('\n', end + 1);
        if (end == std::string_view::npos)
            break;  // no line end: the field is all there is
        at = end + 1;
    }
    return at;
}

void NoteDigest::Reset()
{
    m_start = std::string_view::npos;
    m_line = m_searched = m_hashed = 0;
    if (!m_context)
        m_context.reset(EVP_MD_CTX_new());
    m_failed = !m_context || !Sha256() || !EVP_DigestInit_ex(m_context.get(), Sha256(), nullptr);
}

void NoteDigest::Hash(std::string_view message)
{
    if (!m_failed && message.size() > m_hashed)
        m_failed = !EVP_DigestUpdate(m_context.get(), message.data() + m_hashed, message.size() - m_hashed);
    m_hashed = message.size();
}

bool NoteDigest::FindStart(std::string_view soFar)
{
    // Line by line, each looked at once however the message arrives: a
    // trace field of many lines, or one long line, costs no more when it
    // comes in many pieces. A line is looked at once it is there whole.
    for (;;) {
        const size_t lineFeed = soFar.find('\n', std::max(m_line, m_searched));
        if (lineFeed == std::string_view::npos) {
            m_searched = soFar.size();
            return false;
        }
        // Every line before m_line belongs to a trace field.
        const bool continues = m_line > 0 && (soFar[m_line] == ' ' || soFar[m_line] == '\t');
        if (!continues && !IsTraceField(soFar.substr(m_line))) {
            m_start = m_hashed = m_line;
            return true;
        }
        m_line = lineFeed + 1;
    }
}

void NoteDigest::Update(std::string_view soFar)
{
    if (m_start == std::string_view::npos && !FindStart(soFar))
        return;
    Hash(soFar);
}

std::string NoteDigest::Finish(std::string_view whole)
{
    if (m_start == std::string_view::npos)
        m_start = m_hashed = AfterTraceFields(whole);
    Hash(whole);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    const bool made = !m_failed && EVP_DigestFinal_ex(m_context.get(), digest.data(), &length);
    Reset();
    if (!made)
        return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

}  // namespace SmtpSvc
