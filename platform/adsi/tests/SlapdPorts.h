// The ports the slapd fixture (StartSlapd.sh) chose: LDAP_PORT, GC_PORT,
// LDAPS_PORT and CLOSED_PORT, read from STATE_DIR/ports; none when the
// fixture is not running.
#pragma once

#include <fstream>
#include <map>
#include <string>

namespace Adsi {

inline std::map<std::string, std::string> ReadSlapdPorts(const std::string& stateDir)
{
    std::map<std::string, std::string> ports;
    std::ifstream in(stateDir + "/ports");
    std::string line;
    while (std::getline(in, line))
        if (const size_t eq = line.find('='); eq != std::string::npos)
            ports[line.substr(0, eq)] = line.substr(eq + 1);
    return ports;
}

}  // namespace Adsi
