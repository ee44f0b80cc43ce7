// The report tool's texts for categories and for the category a view breaks down by.
#pragma once

#include <optional>
#include <string>

#include "ACats.h"

namespace vt {

// "NAME;BASE;OTHERS;ELEMENT;...": BASE domain, referer, agent, file, browser, browser:major, os,
// os:major, device, country, network, status or status:class; OTHERS separate, group or
// ignore; each ELEMENT TEXT, TEXT=WHERE or TEXT=WHERE=BYTES (TEXT ends at the first '=', BYTES
// starts after the last, so a WHERE may hold '=' when BYTES is given). Fills an empty category.
void ParseCategoryArg(const std::string& text, ACats& cat);

// A view's choice of category: "cat=NAME:all", "cat=NAME:top:N" or "cat=NAME:bottom:N".
struct CategoryChoice {
  std::string name;
  int32_t which = 0;
  int32_t howMany = 0;
};
// Takes the choice off the end of a --view argument ("...;TO;cat=..."), when it ends in one.
std::optional<CategoryChoice> TakeCategoryChoice(std::string& viewArg);

}  // namespace vt
