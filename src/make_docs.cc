// make_docs: writes a file of vitae's that is made from its option table,
// for the build (it is not installed):
//   make_docs man TEMPLATE OUT   the manual page, from its template
//   make_docs bash OUT           the bash completion script
//   make_docs zsh OUT            the zsh completion function
// The options are declared exactly as vitae declares them.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/completion.h"
#include "cli/man_page.h"
#include "cli/options.h"
#include "cli/service_flags.h"
#include "cli/version.h"
#include "output/style_catalog.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::cerr << "make_docs: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

int usage() {
  std::cerr << "usage: make_docs man TEMPLATE OUT | bash OUT | zsh OUT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  vitae::Options options;
  vitae::FlagSet flags("vitae");
  vitae::declareOptions(flags, options);
  vitae::LimitFlags limit_flags;
  vitae::declareLimitFlags(flags, limit_flags);

  std::string what = argc > 1 ? argv[1] : "";
  if (what == "man" && argc == 4) {
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    if (!in) {
      std::cerr << "make_docs: cannot read " << argv[2] << "\n";
      return 1;
    }
    return writeFile(argv[3], vitae::fillManPage(page.str(), flags,
                                                 vitae::StyleCatalog::builtIn(),
                                                 vitae::programVersion()))
               ? 0
               : 1;
  }
  if (what == "bash" && argc == 3) {
    return writeFile(argv[2], vitae::bashCompletion(flags)) ? 0 : 1;
  }
  if (what == "zsh" && argc == 3) {
    return writeFile(argv[2], vitae::zshCompletion(flags)) ? 0 : 1;
  }
  return usage();
}
