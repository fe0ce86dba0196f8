// One message may cost at most one crash. While a message is processed, a
// note of it (a digest of its bytes) lies in the folder ".processing" of the
// pickup folder, one file per message in process:
//
//   <SHA-256 in hex>.<process id>.<process start time>.<number>
//
// A process that ends normally clears its notes; one that crashes (or is
// killed) leaves them. The mail server then tries the messages it was
// processing again, and the process that meets one of them finds the note of
// a process that is gone: it passes the message on unchanged instead of
// processing it again, which would end the same way. That note is cleared
// then, and only that one: each identical copy that was in flight left its
// own, for its own try. Notes nobody met again are dropped after seven days,
// past the time a mail server keeps trying a message.
//
// The digest leaves out the trace fields a mail server puts in front of a
// message on each try (Received:, Return-Path:, Delivered-To:,
// X-Original-To:), so that the message a sending server tries again through
// a filter before the queue still matches.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/fs/InstallFolder.h"

namespace SmtpSvc {

class ProcessingNote {
public:
    static constexpr std::chrono::hours kKept{24 * 7};

    ProcessingNote() = default;
    // Looks for notes of `message` left by processes that are gone; when
    // there are none, notes it as being processed by this process.
    // `digest`, when not empty, is the message's digest made already (by a
    // NoteDigest while it arrived).
    explicit ProcessingNote(std::string_view message, const std::string& digest = {});
    ~ProcessingNote();
    ProcessingNote(ProcessingNote&& other) noexcept;
    ProcessingNote& operator=(ProcessingNote&& other) noexcept;
    ProcessingNote(const ProcessingNote&) = delete;
    ProcessingNote& operator=(const ProcessingNote&) = delete;

    // True when a process that ended abnormally was processing this message:
    // it is to go on unchanged. One such note (one per copy that was in
    // flight) is cleared, and none is written.
    bool LeftByAbnormalEnd() const { return m_leftByAbnormalEnd; }
    // Why the note could not be written; empty when it was.
    const std::string& Failure() const { return m_failure; }
    // Processing ended: the note goes.
    void Clear();

    // The digest of a message as its notes name it.
    static std::string DigestOf(std::string_view message);
    // The folder of the notes (ANSI path).
    static std::string Folder();
    // Why no note could be written into that folder of the open `pickup`
    // folder; nothing is made. Empty when one could (the folder is there
    // and writable, or would be made).
    static std::string FolderProblem(const Platform::InstallFolder& pickup);

private:
    std::string m_path;  // the kernel's path of this process's note
    std::string m_failure;
    bool m_leftByAbnormalEnd = false;
};

}  // namespace SmtpSvc
