#pragma once
// The version of the remote-device protocol support, as the About box shows it.

#include <string>

std::string GetRemoteProtocolVersion();
