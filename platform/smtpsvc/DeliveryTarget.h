// Where "KvSmtpSvc deliver" puts a message: a folder, which receives one
// file per message in the pickup file format (envelope lines, then the
// message; written under a temporary name and renamed), or a program that
// gets the message on its standard input, or a sender of the caller's own
// (the resident service's next hop).
//
// The program reads a complete, sealed file, never a pipe: a program such as
// sendmail takes the end of its input for the end of the message, so a pipe
// cut by our death would deliver part of it. It runs apart from us
// (DeliveryProgram.h): a session of its own, killed with its group when it
// outlives its time limit or this process dies before it ended (the mail
// server then tries the message again, and no copy of it is on its way).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cdo/PickupFile.h"

namespace SmtpSvc {

// A recipient the target refused on its own, its words for it kept.
struct RefusedRecipient {
    std::string address;
    std::string reply;     // as reports quote it
    bool forGood = false;  // a 5xx
};

class DeliveryTarget {
public:
    // `folder` in the kernel's form.
    static DeliveryTarget Folder(std::string folder);
    // `command[0]` is the program's path (it is not looked up in PATH); the
    // placeholders are described in DeliveryOptions.h. A program still
    // running after `timeLimit` is ended, and the message is not delivered.
    static DeliveryTarget Program(std::vector<std::string> command,
                                  std::chrono::seconds timeLimit = DefaultTimeLimit());

    // A sender of the caller's own: true when the message was taken, else
    // false with the reason.
    using Sender = std::function<bool(const Platform::PickupEnvelope& envelope, std::string_view message,
                                      std::string& error)>;
    // `refusedForGood`, when given, tells after a failed send whether the
    // message was refused for good (a 5xx of the next hop) or for now.
    static DeliveryTarget Function(Sender send, std::function<bool()> refusedForGood = {});
    // A sender that answers for each recipient: true when every recipient
    // was either given the message or refused on its own (those in
    // `refused`); false, as for Sender, when the message went to none.
    using RecipientSender =
        std::function<bool(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& error,
                           bool& refusedForGood, std::vector<RefusedRecipient>& refused)>;
    static DeliveryTarget ForEachRecipient(RecipientSender send);

    // The time limit of a delivery program: the registry value
    // DeliveryTimeLimit (REG_DWORD, seconds, from 1) under
    // HKEY_LOCAL_MACHINE\Software\Karvelo\Ordanza\SmtpSvc, else 300 seconds,
    // well within the 1000 seconds Postfix gives a pipe command by default.
    static std::chrono::seconds DefaultTimeLimit();

    // The folder that gets messages when nothing else is said: the registry
    // value OutputDirectory under HKEY_LOCAL_MACHINE\Software\Karvelo\Ordanza\SmtpSvc,
    // else "Output" beside the running program; in the kernel's form.
    static std::string DefaultFolder();

    // False with the reason when the message was not delivered. `where`
    // receives the file written (folder delivery); `refusedForGood`, when
    // given, whether the target refused the message itself for good (the
    // next hop's 5xx; a program's exit code for bad data, an unknown user or
    // host), so that it is not worth trying again.
    // `refused` receives the recipients a ForEachRecipient target refused
    // while it delivered the message to the others (its caller gives it).
    bool Deliver(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& where,
                 std::string& error, bool* refusedForGood = nullptr,
                 std::vector<RefusedRecipient>* refused = nullptr) const;

    // The program's arguments for one envelope; false when a recipient could
    // pass for an option because no "--" comes before "%recipients%".
    static bool BuildArguments(const std::vector<std::string>& command, const Platform::PickupEnvelope& envelope,
                               std::vector<std::string>& arguments, std::string& error);

private:
    bool DeliverToFolder(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& where,
                         std::string& error) const;
    bool DeliverToProgram(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& error,
                          bool& refusedForGood) const;

    std::string m_folder;
    std::vector<std::string> m_command;
    Sender m_send;
    RecipientSender m_sendEach;
    std::function<bool()> m_refusedForGood;
    std::chrono::seconds m_timeLimit{0};
};

}  // namespace SmtpSvc
