// One form post of the index page: the uploaded résumé rendered in the
// chosen style and output kind, typeset into a PDF where the kind asks for
// one ("typst compile", or lout and ps2pdf), and answered as a download
// named after the upload. Every failure is answered with a short plain
// explanation for the person at the form. Every request works in its own
// private folder of the temporary directory, which is gone when the handler
// returns. Any number of requests may arrive at once; as many as the gate
// allows decode, render and typeset at a time, the rest wait or are turned
// away.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/file_tree.h"
#include "base/typeset_defaults.h"
#include "output/config.h"
#include "output/kinds.h"
#include "server/http.h"
#include "server/metrics.h"
#include "server/render_gate.h"
#include "typeset/typeset.h"

namespace vitae {

// What the "/render" handler shares with every request; read-only but for
// the gate and the metrics, which are thread-safe.
struct RenderSetup {
  FileTree style_dir;  // the start-up style, used when the form names none
  FileTree styles;     // the built-in styles, one directory each
  std::chrono::milliseconds time_limit = kDefaultTypesetTimeLimit;  // a run
  size_t memory_limit = kDefaultTypesetMemoryLimit;  // per typesetting command
  RenderGate* gate = nullptr;
  Metrics* metrics = nullptr;
  // Set when the service stops: runs still going are ended.
  const std::atomic<bool>* stopping = nullptr;
};

// The handler of "/render". Answers 200 with the document (with the form
// field preview=svg, a Typst document comes as one SVG image of its pages);
// otherwise 400 (empty upload, unknown style), 413 (handled by the HTTP layer),
// 500 (what the upload or the typesetter made fail), 400 (Lout mark-up that
// cannot be confined here) or 503 with Retry-After (busy, stopping, or a
// typesetter that broke down), each with a plain-text explanation, logging the
// failures without quoting the résumé.
void render(Response& response, const Request& request,
            const RenderSetup& setup);

// The Config of one form post over `style_dir`: the form's fonts (made
// safe for a Typst string literal), history limit (only when "limit" is on
// and "limitdate" is not empty), five switches, mark-up in fields and the
// four include switches of the two-column styles; dates print nothing.
Config formConfig(const Request& request, const FileTree& style_dir);

// The kind the "output" field asks for: a kind's display name in any letter
// case ("lout-pdf" for Lout, as the page's placeholder says); anything else
// is Typst.
const OutputKind& requestedKind(std::string_view field);

// The Content-Disposition of a download named after the uploaded file:
// its base name without its extension, with `extension` (".pdf") added.
// Characters that could mislead a browser become "_"; a name that is left
// empty becomes "resume". Non-ASCII names also travel UTF-8 encoded
// (filename*).
std::string downloadDisposition(std::string_view upload_name,
                                std::string_view extension);

}  // namespace vitae
