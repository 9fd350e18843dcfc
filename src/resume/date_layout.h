// How the template function `date` prints a calendar date.
#pragma once

namespace vitae {

enum class DateLayout {
  None,       // prints nothing
  Year,       // 2021
  MonthYear,  // 03/2021
};

}  // namespace vitae
