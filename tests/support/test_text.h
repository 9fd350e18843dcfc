// Test helpers that turn outcomes into text, so that tests compare whole
// messages and whole files.
#pragma once

#include <string>

#include "base/error.h"

namespace vitae {

// "ok" for success, else the error's whole message.
std::string statusText(const Status& status);

// The whole content of the file at `path`; empty when it cannot be read.
std::string fileText(const std::string& path);

}  // namespace vitae
