// The digest that names a message's processing note (see ProcessingNote.h):
// SHA-256 of the message without the trace fields in front of it, in hex.
//
// It may be made while the message arrives: each Update gets what came so
// far (earlier bytes never change), and hashes what it has not hashed yet
// once the trace fields in front are known to end. So a large message is
// hashed while the client is still sending it, not after.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace SmtpSvc {

class NoteDigest {
public:
    NoteDigest();
    ~NoteDigest();
    NoteDigest(const NoteDigest&) = delete;
    NoteDigest& operator=(const NoteDigest&) = delete;

    // Begins the digest of another message (what came of one before is dropped).
    void Reset();
    // The message so far.
    void Update(std::string_view soFar);
    // The digest of the whole message, whose start went to Update before
    // (or not); empty when it cannot be made. Then it begins anew.
    std::string Finish(std::string_view whole);

private:
    // Where the message starts after the trace fields in front of it.
    static size_t AfterTraceFields(std::string_view message);
    // Whether the trace fields in front are known to end in what came so
    // far; sets m_start when they are.
    bool FindStart(std::string_view soFar);
    void Hash(std::string_view message);

    struct FreeContext {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, FreeContext> m_context;
    size_t m_start;         // where hashing starts; npos while the trace fields may go on
    size_t m_line = 0;      // the first line not known to be part of a trace field
    size_t m_searched = 0;  // looked for the end of that line up to here
    size_t m_hashed = 0;    // hashed up to here
    bool m_failed = false;
};

}  // namespace SmtpSvc
