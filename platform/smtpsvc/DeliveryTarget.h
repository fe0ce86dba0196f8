// Where "KvSmtpSvc deliver" puts a message: a folder, which receives one
// file per message in the pickup file format (envelope lines, then the
// message; written under a temporary name and renamed), or a program that
// gets the message on its standard input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/cdo/PickupFile.h"

namespace SmtpSvc {

class DeliveryTarget {
public:
    static DeliveryTarget Folder(std::string folder);
    // `command[0]` is the program's path (it is not looked up in PATH); the
    // placeholders are described in DeliveryOptions.h.
    static DeliveryTarget Program(std::vector<std::string> command);

    // The folder that gets messages when nothing else is said: the registry
    // value OutputDirectory under HKEY_LOCAL_MACHINE\Software\Karvelo\Ordanza\SmtpSvc,
    // else "Output" beside the running program.
    static std::string DefaultFolder();

    // False with the reason when the message was not delivered. `where`
    // receives the file written (folder delivery).
    bool Deliver(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& where,
                 std::string& error) const;

    // The program's arguments for one envelope; false when a recipient could
    // pass for an option because no "--" comes before "{recipients}".
    static bool BuildArguments(const std::vector<std::string>& command, const Platform::PickupEnvelope& envelope,
                               std::vector<std::string>& arguments, std::string& error);

private:
    bool DeliverToFolder(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& where,
                         std::string& error) const;
    bool DeliverToProgram(const Platform::PickupEnvelope& envelope, std::string_view message,
                          std::string& error) const;

    std::string m_folder;
    std::vector<std::string> m_command;
};

}  // namespace SmtpSvc
