// JSON lines (Caddy's and Traefik's access logs, or any log of one JSON object a line): each
// field of a visit is named by a dotted path of keys ("request.headers.User-Agent.0": a number
// picks an element of an array, and a path that ends at an array takes its first element). The
// keys may come in any order; a key that is absent is a missing field. Lines are parsed by
// simdjson.
//
// The mapping's words: "host=PATH|PATH;time=PATH;request=PATH,PATH,PATH;status=PATH;bytes=PATH;
// referrer=PATH;agent=PATH;forwarded=PATH". `|` gives paths to try in turn (the first present),
// `,` paths whose values the request is made of, joined by spaces. host and time are needed. A
// time is an ISO 8601 or common-log string, or a number of epoch seconds (milliseconds when above
// 10^11).
#pragma once

#include <string>
#include <string_view>

#include "LineFormat.h"

namespace vt {

// The format of a mapping, called `name`. Throws vt::Error naming what is wrong in the mapping.
LineFormatPtr MakeJsonFormat(std::string name, std::string_view mapping, HostChoice host);

// The mappings of the presets.
inline constexpr std::string_view kCaddyMapping =
    "host=request.client_ip|request.remote_ip;time=ts;"
    "request=request.method,request.uri,request.proto;status=status;bytes=size;"
    "referrer=request.headers.Referer;agent=request.headers.User-Agent;"
    "forwarded=request.headers.X-Forwarded-For";
inline constexpr std::string_view kTraefikMapping =
    "host=ClientHost;time=StartUTC|time;request=RequestMethod,RequestPath,RequestProtocol;"
    "status=DownstreamStatus;bytes=DownstreamContentSize;referrer=request_Referer;"
    "agent=request_User-Agent;forwarded=request_X-Forwarded-For";

}  // namespace vt
