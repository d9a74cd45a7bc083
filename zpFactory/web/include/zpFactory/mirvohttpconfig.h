#pragma once
// The HTTP client configuration made from the proxy settings. Includes the HTTP library:
// keep it out of widely included headers.

#include <cpprest/http_client.h>

#include "zpFactory/mirvosettings.h"

namespace zpFactory::Mirvo
{

// The library's defaults with the proxy of the settings. Throws the URI library's error when
// a manual proxy's address is not a valid URI.
web::http::client::http_client_config MakeHttpClientConfig(const Settings& settings);

} // namespace zpFactory::Mirvo
