/*
 * Writes the bash and zsh completion scripts as text, from the options the flag set lists. A table
 * in this code adds what the values of some text options complete to, and both scripts draw on it,
 * so they offer the same words. Options are joined to the table by name, without the leading dash.
 */
#include "cli/completion.h"

#include <string_view>
#include <vector>

#include "funcmap/words.h"
#include "output/config.h"
#include "output/style_catalog.h"

namespace vitae {
namespace {

// What the value of a text option completes to: words from a list, or
// file names.
struct ValueCompletion {
  std::string_view flag;
  bool files = false;
  std::vector<std::string> words;
};

std::vector<std::string> words(const std::vector<std::string_view>& list) {
  return {list.begin(), list.end()};
}

// A text option left out of this table still completes by name, but nothing is suggested for its
// value.
std::vector<ValueCompletion> valueCompletions() {
  std::vector<std::string> styles;
  for (const StyleDescription& style : StyleCatalog::builtIn().styles()) {
    styles.push_back(style.name());
  }
  return {
      {"style", false, styles},
      {"paper", false, words(paperSizes())},
      {"lang", false, words(languageCodes())},
      {"o", true, {}},
  };
}

// The pointer leads into `completions`, so the caller must keep that vector alive and unchanged
// while using it.
const ValueCompletion* valueCompletionOf(
    const std::vector<ValueCompletion>& completions, std::string_view flag) {
  for (const ValueCompletion& completion : completions) {
    if (completion.flag == flag) return &completion;
  }
  return nullptr;
}

// The shells split the result at spaces again, so an item holding a space would be offered as two
// words.
std::string joined(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& item : list) text += (text.empty() ? "" : " ") + item;
  return text;
}

// `text` inside single quotes of a shell word.
std::string singleQuoted(std::string_view text) {
  // A quote inside closes the string, adds an escaped quote and opens it again: it's becomes
  // it'\''s. The outer quotes are left to the caller.
  std::string quoted;
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted;
}

// The bash "case" arms that complete the value after a text option.
std::string bashValueArms(const FlagSet& flags) {
  // Every arm returns from the shell function; otherwise the script would go on to offer options
  // or résumé files as the value. Options without a table entry are gathered as "a|b" into one arm
  // that offers nothing.
  std::vector<ValueCompletion> completions = valueCompletions();
  std::string arms, free_values;
  for (const FlagSet::Listed& flag : flags.listed()) {
    if (!flag.takes_text) continue;
    const ValueCompletion* completion = valueCompletionOf(completions, flag.name);
    if (completion == nullptr) {
      free_values += (free_values.empty() ? "" : "|") + flag.name;
    } else if (completion->files) {
      arms += "    " + flag.name +
              ") compopt -o filenames 2>/dev/null\n"
              "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\"); return ;;\n";
    } else {
      arms += "    " + flag.name + ") mapfile -t COMPREPLY < <(compgen -W '" +
              singleQuoted(joined(completion->words)) +
              "' -- \"$cur\"); return ;;\n";
    }
  }
  // A value of one's own: nothing to offer.
  if (!free_values.empty()) arms += "    " + free_values + ") return ;;\n";
  return arms;
}

std::string optionWords(const FlagSet& flags) {
  std::vector<std::string> names;
  for (const FlagSet::Listed& flag : flags.listed()) names.push_back("-" + flag.name);
  return joined(names);
}

// `text` inside the brackets of a zsh _arguments description.
std::string zshDescription(std::string_view text) {
  std::string out;
  for (char c : text) {
    // These characters have a meaning in an _arguments spec. They are escaped before the shell
    // quoting, because the backslash that quoting adds would otherwise be doubled.
    if (c == '[' || c == ']' || c == '\\' || c == ':') out += '\\';
    out += c;
  }
  return singleQuoted(out);
}

std::string zshArgument(const FlagSet::Listed& flag,
                    const std::vector<ValueCompletion>& completions) {
  // A switch gives "-t[usage]", a text option "-style=[usage]:style:(words)". The "=" lets the
  // value follow in the same word or in the next one.
  std::string argument = "-" + flag.name;
  if (!flag.takes_text) return argument + "[" + zshDescription(flag.usage) + "]";
  argument += "=[" + zshDescription(flag.usage) + "]:" + flag.name + ":";
  const ValueCompletion* completion = valueCompletionOf(completions, flag.name);
  // A single space as the action tells zsh that a value is expected but none can be suggested.
  if (completion == nullptr) return argument + " ";
  if (completion->files) return argument + "_files";
  return argument + "(" + singleQuoted(joined(completion->words)) + ")";
}

}  // namespace

std::string bashCompletion(const FlagSet& flags) {
  // For "-style=cl" split into three words, `cur` is "cl" and `prev` is "=", so `prev` is taken
  // from two words back, "-style". Right after the "=", `cur` is emptied so that every word is
  // offered. Two dashes are stripped in turn, so "--style" finds the same arm as "-style".
  return "# bash completion for vitae, made by the build from its option "
         "table.\n"
         "_vitae() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev= name\n"
         "  [ \"$COMP_CWORD\" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  # -name=value arrives as three words where \"=\" breaks words.\n"
         "  if [ \"$cur\" = \"=\" ]; then\n"
         "    cur=\n"
         "  elif [ \"$prev\" = \"=\" ] && [ \"$COMP_CWORD\" -gt 1 ]; then\n"
         "    prev=${COMP_WORDS[COMP_CWORD-2]}\n"
         "  fi\n"
         "  name=${prev#-}\n"
         "  name=${name#-}\n"
         "  case $prev in\n"
         "  -*)\n"
         "    case $name in\n" +
         bashValueArms(flags) +
         "    esac ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    mapfile -t COMPREPLY < <(compgen -W '" +
         singleQuoted(optionWords(flags)) +
         "' -- \"$cur\")\n"
         "    return\n"
         "  fi\n"
         "  compopt -o filenames 2>/dev/null\n"
         "  mapfile -t COMPREPLY < <(compgen -f -X '!*.[jJ][sS][oO][nN]' -- "
         "\"$cur\"; compgen -d -- \"$cur\")\n"
         "}\n"
         "complete -F _vitae vitae\n";
}

std::string zshCompletion(const FlagSet& flags) {
  std::vector<ValueCompletion> completions = valueCompletions();
  std::string script =
      "#compdef vitae\n"
      "# zsh completion for vitae, made by the build from its option table.\n"
      "_arguments -S \\\n";
  for (const FlagSet::Listed& flag : flags.listed()) {
    // Each spec is one single-quoted shell word, which is why zshArgument() escapes quotes in its
    // parts. The trailing backslash continues the command, so the file spec added last must end it
    // without one.
    script += "  '" + zshArgument(flag, completions) + "' \\\n";
  }
  return script + "  '*:resume file:_files -g \"*.json(-.)\"'\n";
}

}  // namespace vitae
