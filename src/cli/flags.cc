/*
 * Turns command-line arguments into values written through pointers registered beforehand, and
 * renders the same option table as help text. Declaring an option stores its default in the target
 * at once; parse() then has parseOne() take the arguments in order, look each option up and write
 * straight to its target. Targets written before a failure therefore keep their new values. The
 * listings sort pointers or copies, so the table stays in declaration order, which decides ties in
 * nearest().
 */
#include "cli/flags.h"


#include <algorithm>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/ascii.h"

namespace vitae {
namespace {

// Spellings must match exactly: "True" passes, while "tRUE" or an empty text gives nullopt, which
// parseOne() reports as a failure.
std::optional<bool> parseBool(std::string_view text) {
  for (std::string_view yes : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (text == yes) return true;
  }
  for (std::string_view no : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (text == no) return false;
  }
  return std::nullopt;
}

// Quotes a text the way Go's %q does for printable ASCII.
std::string quote(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The edits (insertions, removals, replacements, swaps of neighbours) that
// turn a into b, letter case counting.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the cost of turning the first i characters of a into the first j of b, so column 0
  // holds pure removals and row 0 pure insertions.
  std::vector<std::vector<std::size_t>> d(
      a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t replace = d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, replace});
      // Swapped neighbours count as one edit instead of two replacements. For "sytle" and "style",
      // d[3][3] becomes d[1][1] + 1 = 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

void FlagSet::addBool(std::string name, bool* target, bool value,
                      std::string usage) {
  *target = value;
  flags_.push_back({std::move(name), std::move(usage), target,
                    value ? "true" : "false"});
}

void FlagSet::addText(std::string name, std::string* target,
                      std::string value, std::string usage) {
  // Built before value is moved from. An empty default stays unquoted so that the listings leave
  // it out.
  std::string default_text = value.empty() ? "" : quote(value);
  *target = std::move(value);
  flags_.push_back(
      {std::move(name), std::move(usage), target, std::move(default_text)});
}

const FlagSet::Flag* FlagSet::find(std::string_view name) const {
  for (const Flag& flag : flags_) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

FlagSet::Parsed FlagSet::parse(const std::vector<std::string>& args) {
  Parsed parsed;
  size_t index = 0;
  while (index < args.size() && parseOne(args, index, parsed)) {
  }
  if (parsed.outcome == Parsed::Outcome::Ok) {
    parsed.rest.assign(args.begin() + index, args.end());
  }
  return parsed;
}

bool FlagSet::parseOne(const std::vector<std::string>& args, size_t& index,
                       Parsed& parsed) {
  const std::string& arg = args[index];
  // The index is not advanced here, so this argument, a lone "-" included, becomes the first of
  // rest.
  if (arg.size() < 2 || arg[0] != '-') return false;
  size_t dashes = arg[1] == '-' ? 2 : 1;
  // The separator itself is consumed, so rest starts after it.
  if (arg == "--") {
    ++index;
    return false;
  }
  std::string_view name = std::string_view(arg).substr(dashes);
  auto fail = [&](std::string message) {
    parsed.outcome = Parsed::Outcome::Failed;
    parsed.error = std::move(message);
    return false;
  };
  if (name.empty() || name[0] == '-' || name[0] == '=') {
    return fail("bad flag syntax: " + arg);
  }
  ++index;
  std::optional<std::string_view> value;
  // Only the first '=' splits: "-o=a=b" gives the value "a=b", and "-o=" gives an empty value that
  // still counts as given.
  if (size_t equals = name.find('='); equals != std::string_view::npos) {
    value = name.substr(equals + 1);
    name = name.substr(0, equals);
  }
  const Flag* flag = find(name);
  if (flag == nullptr) {
    if (name == "help" || name == "h") {
      parsed.outcome = Parsed::Outcome::HelpRequested;
      return false;
    }
    parsed.unknown = std::string(name);
    return fail(fmt::format("flag provided but not defined: -{}", name));
  }
  if (bool* const* target = std::get_if<bool*>(&flag->target)) {
    // A bare switch means true and never takes the next argument; in "-x false" the word false
    // ends the parsing.
    std::optional<bool> b = value ? parseBool(*value) : true;
    if (!b) {
      return fail(fmt::format("invalid boolean value {} for -{}: parse error",
                              quote(*value), name));
    }
    **target = *b;
    return true;
  }
  // The next argument is taken whatever it looks like, even with a leading dash. The index already
  // points to it.
  if (!value) {
    if (index == args.size()) {
      return fail(fmt::format("flag needs an argument: -{}", name));
    }
    value = args[index++];
  }
  *std::get<std::string*>(flag->target) = std::string(*value);
  return true;
}

std::string FlagSet::defaults() const {
  std::vector<const Flag*> sorted;
  for (const Flag& flag : flags_) sorted.push_back(&flag);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string listing;
  for (const Flag* flag : sorted) {
    std::string line = "  -" + flag->name;
    if (std::holds_alternative<std::string*>(flag->target)) line += " string";
    // A one-letter boolean fits on its line; anything longer wraps.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    line += flag->usage;
    // Text defaults carry their quotes here, so a text option whose default is the word false is
    // still listed with it.
    if (!flag->default_text.empty() && flag->default_text != "false") {
      line += " (default " + flag->default_text + ")";
    }
    listing += line + "\n";
  }
  return listing;
}

// Goes from the surest match to the loosest: letter case, then a unique beginning, then edit
// distance.
std::string FlagSet::nearest(std::string_view name) const {
  if (name.empty()) return "";
  for (const Flag& flag : flags_) {
    if (equalAsciiFold(flag.name, name)) return flag.name;
  }
  const Flag* started = nullptr;
  std::size_t starts = 0;
  for (const Flag& flag : flags_) {
    if (name.size() >= 3 && flag.name.starts_with(name)) {
      started = &flag;
      ++starts;
    }
  }
  if (starts == 1) return started->name;
  // Short names are a keystroke away from too many others to guess.
  if (name.size() < 3) return "";
  std::size_t allowed = name.size() <= 5 ? 1 : 2;
  const Flag* best = nullptr;
  // Starting one above the limit makes the strict comparison below enforce that limit and keep the
  // earliest declared option among equals.
  std::size_t best_distance = allowed + 1;
  for (const Flag& flag : flags_) {
    if (flag.name.size() < 2) continue;
    std::size_t distance = editDistance(name, flag.name);
    if (distance < best_distance) {
      best = &flag;
      best_distance = distance;
    }
  }
  return best != nullptr ? best->name : "";
}

std::vector<FlagSet::Listed> FlagSet::listed() const {
  std::vector<Listed> listed;
  for (const Flag& flag : flags_) {
    bool text = std::holds_alternative<std::string*>(flag.target);
    std::string shown = flag.default_text == "false" ? "" : flag.default_text;
    listed.push_back({flag.name, text, flag.usage, shown});
  }
  std::sort(listed.begin(), listed.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return listed;
}

std::string FlagSet::usage() const {
  return "Usage of " + program_ + ":\n" + defaults();
}

}  // namespace vitae
