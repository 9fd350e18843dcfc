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
// otherwise, each with a plain-text explanation for the person at the form:
// 400 for a request that brings no résumé to read (no multipart form, no
// file part, an empty file, a file that is not JSON, an unknown style, a
// history limit that is no date) and for Lout mark-up that cannot be
// confined here, 405 for a method other than POST, 413 (from the HTTP
// layer), 422 for JSON that is no résumé (a value that does not fit its
// field, an unreadable date) and for mark-up in fields that the typesetter
// refuses, 500 for the service's own faults (temporary files, the
// typesetter failing on a document the service made, or taking too long)
// and 503 with Retry-After (busy, stopping, or a typesetter that broke
// down). The log names the failures of the form file, of decoding, of the
// temporary files and of the typesetter, without quoting the résumé.
void render(Response& response, const Request& request,
            const RenderSetup& setup);

// Whether Lout documents are typeset here: both lout and ps2pdf can be
// found. Elsewhere the Lout source is the answer.
bool canTypesetLout();

// The Config of one form post over `style_dir`: the form's fonts (made
// safe for a Typst string literal), history limit (only when "limit" is on
// and "limitdate" is not empty), five switches, mark-up in fields and the
// four include switches of the two-column styles, whether dates show
// ("showdates") and how: "dateformat" "monthyear" gives 03/2021, anything
// else the year alone, as on the command line.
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
