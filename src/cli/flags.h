// A command-line option parser with the syntax of Go's flag package: one or
// two leading dashes, "-name=value", text options also as "-name value",
// booleans bare or "-name=true|false", parsing ending at the first argument
// that is not an option, at "-" or after "--". It also writes the listing of
// the options.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vitae {

class FlagSet {
 public:
  // The outcome of parse().
  struct Parsed {
    enum class Outcome { Ok, HelpRequested, Failed };
    Outcome outcome = Outcome::Ok;
    std::string error;               // with Failed: what was wrong
    std::string unknown;  // with Failed on an undeclared option: its name
    std::vector<std::string> rest;   // with Ok: the arguments left over
  };

  explicit FlagSet(std::string program) : program_(std::move(program)) {}

  // Declare an option that writes its value to `*target`, which must outlive
  // the FlagSet. `*target` is set to `value` at once.
  void addBool(std::string name, bool* target, bool value, std::string usage);
  void addText(std::string name, std::string* target, std::string value,
               std::string usage);

  // Parses `args` (the arguments after the program name). An undeclared
  // "help" or "h" asks for help. A repeated option keeps the last value.
  Parsed parse(const std::vector<std::string>& args);

  // The listing of all options, in alphabetical order of name: name, value
  // kind, description and any non-false, non-empty default.
  std::string defaults() const;

  // The declared name that `name` was most likely meant as, or "" when none
  // is close: the same name in another letter case, a name `name` is the
  // start of (when that is one name alone), or one within a small number of
  // edits (an inserted, removed, replaced or swapped character; one edit
  // for names of three to five characters, two for longer ones, none for
  // shorter ones).
  std::string nearest(std::string_view name) const;

  // "Usage of <program>:" followed by defaults().
  std::string usage() const;

  // One declared option as defaults() lists it.
  struct Listed {
    std::string name;
    bool takes_text = false;   // "-name string" rather than a switch
    std::string usage;
    std::string default_text;  // as listed, quoted for text; "" when none is
  };

  // The declared options, in the order of defaults(). For the listings made
  // elsewhere from the same table (the manual page, the completions).
  std::vector<Listed> listed() const;

 private:
  struct Flag {
    std::string name;
    std::string usage;
    std::variant<bool*, std::string*> target;
    std::string default_text;  // as printed; "" or "false" prints none
  };
  const Flag* find(std::string_view name) const;
  // Applies one option argument; returns false when parsing stops here.
  bool parseOne(const std::vector<std::string>& args, size_t& index,
                Parsed& parsed);

  std::string program_;
  std::vector<Flag> flags_;
};

}  // namespace vitae
