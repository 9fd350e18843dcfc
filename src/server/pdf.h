// One PDF request: the form of the index page in, the Typst résumé of the
// start-up style typeset by "typst compile" out. Every request works in its
// own private folder of the temporary directory, which is gone when the
// handler returns. Any number of requests may run at once.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/file_tree.h"
#include "output/config.h"
#include "server/http.h"

namespace vitae {

// The handler of "/render". Answers 200 with the PDF, 400 for an empty
// upload and 500 for every other failure, logging why (failure answers
// have no body).
void render(Response& response, const Request& request,
            const FileTree& style_dir);

// The Config of one form post: the form's fonts (made safe for a Typst
// string literal), history limit and six switches over `style_dir`; every
// setting the form cannot reach is off, and dates print nothing.
Config formConfig(const Request& request, const FileTree& style_dir);

// Runs "typst compile <source> <source>.pdf" and returns the PDF's path.
// On failure logs "typst command responded: <typst's standard error>" and
// returns the failure.
Result<std::string> makeTypst(const std::string& source_path);

}  // namespace vitae
