// Shell completion for vitae: scripts for bash and zsh that complete the
// options of the option table that -h lists, the values of the options
// that take one from a list (-style, -paper, -lang), file names for -o, and
// résumé files (*.json) for the argument. Made by the build, so that they
// follow the table.
#pragma once

#include <string>

#include "cli/flags.h"

namespace vitae {

// The bash completion script: defines _vitae and completes "vitae" by it.
std::string bashCompletion(const FlagSet& flags);

// The zsh completion function file (_vitae, "#compdef vitae").
std::string zshCompletion(const FlagSet& flags);

}  // namespace vitae
