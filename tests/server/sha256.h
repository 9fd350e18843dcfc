// SHA-256 of a byte string, as lower-case hex: for tests that pin a file.
#pragma once

#include <string>
#include <string_view>

namespace vitae {

std::string sha256Hex(std::string_view data);

}  // namespace vitae
