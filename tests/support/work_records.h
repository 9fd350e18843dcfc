// Work records for tests that need only an employer and a period.
#pragma once

#include <string>
#include <utility>

#include "resume/resume.h"
#include "support/kept_text.h"

namespace vitae {

// A position at `company` from `start` to `end`, every other field empty.
inline Work workAt(std::string company, std::string start, std::string end) {
  Work work;
  work.Company = keptText(std::move(company));
  work.Start = keptText(std::move(start));
  work.End = keptText(std::move(end));
  return work;
}

}  // namespace vitae
