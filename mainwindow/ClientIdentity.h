#pragma once

#include <QString>

#include <string>

// What the program tells about itself: the client identification string sent to the service
// and the product version of its version block (empty when it carries none).
namespace ClientIdentity
{
std::string ClientIdString();
QString ProductVersion();
} // namespace ClientIdentity
