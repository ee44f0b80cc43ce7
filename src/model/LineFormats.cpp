// The table of line formats: a new format is a file of its own and a line here.
#include "CombinedFormat.h"
#include "LineFormat.h"

namespace vt {
namespace {

using FormatOf = const LineFormat& (*)();

// The first is the default.
constexpr FormatOf kFormats[] = {
    &CombinedFormat,
};

}  // namespace

const LineFormat& DefaultLineFormat() {
  return kFormats[0]();
}

const LineFormat* FindLineFormat(std::string_view name) {
  for (FormatOf format : kFormats)
    if (format().Name() == name) return &format();
  return nullptr;
}

const char* FaultText(LineFault fault) {
  switch (fault) {
    case LineFault::None:
      break;
    case LineFault::TooLong:
      return "too long";
    case LineFault::TooFewFields:
      return "too few fields";
    case LineFault::NoDate:
      return "no date";
  }
  return "";
}

}  // namespace vt
