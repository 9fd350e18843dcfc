// The year of the local clock, as the templates print it for an open date.
#pragma once

#include <ctime>
#include <string>

namespace vitae {

inline int thisYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

}  // namespace vitae
