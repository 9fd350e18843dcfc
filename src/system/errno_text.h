// The text of a system error number as the service's messages print it:
// the C library's wording with its first letter in lower case
// ("no such file or directory").
#pragma once

#include <string>

namespace vitae {

std::string errnoText(int error);

}  // namespace vitae
