// LayoutFormat: lines laid out as fields between fixed texts, the way a server's format string
// writes them ("%h %l %u %t \"%r\" ..." or "$remote_addr - $remote_user [$time_local] ..."). One
// implementation of the line-format door for every such string: the Apache and nginx strings
// and the presets built of them are read into a Layout and read by it.
//
// Reading a line: each field's leading text must stand where the field starts; the field then
// runs to the first character of the text that follows it (to the line's end for the last), and
// a field between double quotes runs to the next double quote that no odd number of backslashes
// escapes. A line that ends early leaves the fields after it missing; it still reads when it
// reached the host, the time and the status (those the layout has). A missing field, or one
// written as "-", reads as the combined format reads a missing token; the host and the time are
// needed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "LineFormat.h"

namespace vt {

enum class FieldKind : uint8_t {
  Skip,       // read over
  Host,       // the client's address
  HostPort,   // the client's address with ":port" after it
  Forwarded,  // X-Forwarded-For: addresses, the client's first
  ClfTime,    // 10/Oct/2000:13:55:36 -0700
  IsoTime,    // 2000-10-10T13:55:36+02:00
  EpochTime,  // 971185536.123 (seconds, or milliseconds when above 10^11)
  StrfTime,   // as LayoutField::timeLayout writes it
  Request,    // GET /a?b HTTP/1.1
  Method,     // GET
  Uri,        // /a?b
  Query,      // ?b (the "?" included, or empty)
  Args,       // b (without the "?")
  Protocol,   // HTTP/1.1
  Status,
  Bytes,
  Referrer,
  Agent,
};

struct LayoutField {
  std::string before;  // the text written before the field
  FieldKind kind = FieldKind::Skip;
  std::string timeLayout;  // of a StrfTime field
};

struct Layout {
  std::vector<LayoutField> fields;
  std::string after;  // the text after the last field
};

// The format that reads lines of `layout`, called `name`. Throws vt::Error when the layout has
// no host or no time, or two fields with nothing between them.
LineFormatPtr MakeLayoutFormat(std::string name, Layout layout, HostChoice host);

// The layouts of an Apache LogFormat string and an nginx log_format string; throw vt::Error with
// what is wrong in the string.
Layout ApacheLayout(std::string_view format);
Layout NginxLayout(std::string_view format);
// The layout of the cloud load balancer's access log.
Layout AlbLayout();

// The address of a host field with a ":port" after it ("[::1]:80" gives "::1").
std::string_view WithoutPort(std::string_view hostPort);
// The first address of an X-Forwarded-For list; empty for none ("-").
std::string_view FirstForwarded(std::string_view list);

}  // namespace vt
