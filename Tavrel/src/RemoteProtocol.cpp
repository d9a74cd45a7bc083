/*
 * Builds the remote protocol's version text, "0.20 alpha".
 */
#include "RemoteProtocol.h"

std::string GetRemoteProtocolVersion()
{
    return "0." + std::to_string(20) + " alpha";
}
