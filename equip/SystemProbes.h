#pragma once

// Probes that describe the computer and its connection to the school. Each gives a text and
// never fails: a probe that cannot find its value gives its fallback text.

#include "Platform.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

// Operating system release name; "unknown OperatingSystem." when unknown.
QString GetOSName();
// Processor brand text; empty when unknown.
QString GetCPUName();
// Installed memory as "%.2f GB", rounded to whole gigabytes; empty when unknown.
QString GetTotalMemory();
// Dotted IPv4 address of the interface that carries the default route (the one a new network
// changes), else of the first interface other than loopback; empty when there is none.
QString GetLocalIPAddress();
// Hardware address of the first network adapter with an IPv4 address, "00:1A:2B:3C:4D:5E";
// empty when there is none.
QString GetMACAddress();

// Pings the service's public web host (config/interface.ini [equip] "pinghost", by default the
// host of the build's web address) and fills the average delay ("11ms") and the packet loss
// ("0%"). Both stay unchanged when the ping cannot be started or the host setting is not a
// valid host. Blocks for several seconds: never call it on the GUI thread.
void PingService(QString& delay, QString& loss);

// The pieces of the probes, for callers that bring their own input.
namespace SystemProbes
{
QString FormatTotalMemory(uint64_t bytes);
QString FormatMACAddress(const std::vector<unsigned char>& address);
// GetLocalIPAddress's choice among the interfaces' addresses, by the routing table's text: the
// default route that is up with the lowest metric (the first of equals) whose interface has an
// address.
QString LocalIPv4Address(const std::string& routeTable,
                         const std::vector<Platform::InterfaceAddress>& addresses);
// The host PingService pings.
QString PingServiceHost();
// A host name (letters, digits, '-' and '.', labels not starting or ending with '-') or an
// IPv4/IPv6 address literal; anything else is refused before it reaches the command line.
bool IsValidPingHost(const QString& host);
// Reads the summary of a `ping` run: loss as the percentage of lost packets ("25%"), delay as
// the average round trip in whole milliseconds ("120ms"). Without any reply the loss is
// "100%" and the delay is empty.
void ParsePingOutput(const QString& output, QString& delay, QString& loss);
// Runs `ping -n -c 4` against `host` and parses its output; false when the host is refused or
// ping cannot be started, leaving both texts unchanged.
bool PingHost(const QString& host, QString& delay, QString& loss);
} // namespace SystemProbes
