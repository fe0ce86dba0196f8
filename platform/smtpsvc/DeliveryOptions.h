// The command line of "KvSmtpSvc deliver":
//
//   KvSmtpSvc deliver [options] [FILE... | -] [-- PROGRAM [ARGUMENT...]]
//
//   --sender=ADDRESS        envelope sender, always given (empty: the null sender)
//   --recipient=ADDRESS     an envelope recipient; repeated, at least one
//   --local-domain=DOMAIN   a domain of this site; repeated
//   --sender-dn=DN          the sender's directory name, used when the
//                           sender's domain is local
//   --instance=N            the virtual server whose sinks run (default 1)
//   --output=FOLDER         deliver into this folder (the default, when no
//                           program is given: Output beside the program)
//
// Each option also takes its value as the next argument ("--sender ADDRESS").
// The message is read from FILE, or from standard input without one or with
// "-". Names of files, the folder and the program are kept as the kernel
// has them, the bytes as typed (not taken for ANSI text); relative ones are
// taken in the current folder when the command line is read. Several files
// are several messages with the same envelope, handled in one process one
// after the other (a batch). After "--" comes the program
// that delivers instead of the folder: it is started directly (no shell)
// with the message on its standard input (DeliveryTarget.h); in its
// arguments "%sender%" is replaced by the sender and an argument that is
// exactly "%recipients%" by one argument per recipient. (Braces would not
// do: Postfix's pipe removes "{" and "}" around an argument.)
#pragma once

#include <string>
#include <vector>

namespace SmtpSvc {

struct DeliveryOptions {
    std::string sender;
    std::vector<std::string> recipients;
    std::vector<std::string> localDomains;
    std::string senderDn;
    int instance = 1;
    std::vector<std::string> inputFiles;  // the kernel's form; an empty name (or none): standard input
    std::string outputFolder;             // the kernel's form
    std::vector<std::string> command;
};

// False with the reason for a command line that cannot be used. `args`
// follows the command name.
bool ParseDeliveryOptions(const std::vector<std::string>& args, DeliveryOptions& options, std::string& error);

// The option at `args[i]` ("--name=value", or "--name" with the value in
// the next argument, which `i` then moves to); false with the reason when
// the value is missing.
bool TakeOption(const std::vector<std::string>& args, size_t& i, std::string& name, std::string& value,
                std::string& error);

// A relative path (the kernel's form) made absolute in the current folder,
// so it still names what the command line meant once the process works
// elsewhere; false when the current folder cannot be told.
bool MakeAbsoluteOsPath(std::string& osPath);

// True when `address`'s domain (after its last '@') is one of `domains`
// (compared folding A-Z).
bool IsLocalAddress(const std::string& address, const std::vector<std::string>& domains);

}  // namespace SmtpSvc
