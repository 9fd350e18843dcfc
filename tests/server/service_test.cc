// The web service as a whole: the real program started with -b, with fake
// typst scripts (or the project's real typst) on its PATH and a private
// temporary directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>

#include "http_client.h"
#include "output/render.h"
#include "output/styles.h"
#include "resume/decode.h"
#include "server/pdf.h"
#include "service_process.h"
#include "sha256.h"
#include "support/files.h"
#include "support/test_dir.h"

namespace vitae {
namespace {

// The ordinary upload of these tests. Its one job is still running, so the history limit that
// formWith() sends does not cut it away.
const char kResume[] =
    R"({"basics": {"name": "Ada Lovelace", "label": "Analyst"},
        "work": [{"company": "Engines Ltd", "position": "Analyst",
                  "startDate": "2015-01-01", "endDate": "current"}]})";

// A typst stand-in: "fonts" and "compile" do what the test asks.
std::string fakeTypst(std::string_view fonts, std::string_view compile) {
  // The script branches on its first argument. For "compile" the second argument is the source and
  // the third the PDF to write; any other command exits with 64, so a call the tests do not expect
  // shows up as a failure.
  return "case \"$1\" in\nfonts)\n" + std::string(fonts) + "\n;;\ncompile)\n" +
         std::string(compile) + "\n;;\n*) exit 64;;\nesac\n";
}

// Covers the odd line ends in one go: a carriage return before the newline, a blank line, and a
// last line without a newline. The service should list Alpha, Beta, an empty name and Gamma.
const char kFonts[] = "printf 'Alpha\\r\\nBeta\\n\\nGamma'";
// The "PDF" carries the source text, so tests can see what was rendered.
const char kCompile[] =
    "echo \"$2\" >> \"$(dirname \"$0\")/compiled\"\n"
    "{ printf '%%PDF-1.7 fake\\n'; cat \"$2\"; } > \"$3\"";

// The service programs copied into a folder of their own, so that the
// only typesetters they find are those on PATH: beside the build they would
// find the project's own.
struct RunningService {
  TestDir programs;
  TestDir bin;
  TestDir tmp;
  // Declared last and so destroyed first: the service is stopped before the folders it runs from
  // and writes to are removed.
  std::unique_ptr<ServiceProcess> service;

  explicit RunningService(std::string_view script,
                          std::vector<std::string> args = {}) {
    // An empty script leaves `bin` without a typst, which is how a test gets a service that has no
    // typesetter.
    if (!script.empty()) bin.writeScript("typst", script);
    for (const char* program : {VITAE_BINARY, VITAE_SERVER_BINARY}) {
      std::filesystem::path from(program);
      std::filesystem::copy_file(
          from, std::filesystem::path(programs.path()) / from.filename());
    }
    // The service is started here, inside the constructor, so a script that it reads at its start
    // must already be in place. The system folders follow `bin` on PATH because the fake scripts
    // call tools such as cat and dirname.
    service = std::make_unique<ServiceProcess>(
        ServiceOptions{bin.path() + ":/usr/bin:/bin", tmp.path(),
                       std::move(args), ""},
        programs.path() + "/vitae");
  }
  int port() const { return service->port(); }
};

std::string typeOf(const HttpReply& reply) {
  // The "-" tells a missing header from one that is there but empty.
  return reply.hasHeader("Content-Type") ? reply.header("Content-Type") : "-";
}

std::vector<FormPart> formWith(std::string file,
                               std::vector<FormPart> fields = {}) {
  std::vector<FormPart> parts = {
      {"output", "Typst"},         {"headerfont", "Noto Sans"},
      {"bodyfont", "Noto Sans"},   {"limit", "on"},
      {"pagenumber", "on"},        {"omitomits", "on"},
      {"showmilitary", "on"},      {"summarize", "on"},
      {"limitdate", "2011-12-01"},
  };
  // A test's own fields go in front of the defaults and do not replace them, so a name may be sent
  // twice. The tests count on the first value winning: {"limitdate", ""} is sent before the
  // default 2011-12-01 and stands for no limit.
  parts.insert(parts.begin(), fields.begin(), fields.end());
  // The file stays the last part, so tests can rename the upload through form.back().
  parts.push_back({"file", std::move(file), true});
  return parts;
}

// `list` without the data attributes of its options.
std::string withoutData(const std::string& list) {
  // Takes out each attribute with the blank before it and leaves value and selected alone, so that
  // tests of the order and the selection need not know what the styles use.
  return std::regex_replace(list, std::regex(R"( data-[a-z]+="[^"]*")"), "");
}

// The style list of a service started with `selected`, without the data
// attributes of its options.
std::string styleList(std::string_view selected) {
  // A name that is not among the four, such as "nosuch" or "", gives a list with no option
  // selected.
  std::string list;
  for (std::string_view name : {"default", "modern", "twocol", "twocolcomp"}) {
    list += "<option value=\"" + std::string(name) + "\"" +
            (name == selected ? " selected" : "") + ">" + std::string(name) +
            "</option>";
  }
  return list;
}

std::string notFound(std::string_view path) {
  return "There is nothing at " + std::string(path) + ". The form is at /.\n";
}

TEST(ServiceTest, ServesThePageTheListsAndTheScript) {
  RunningService setup(fakeTypst(kFonts, kCompile));
  ASSERT_TRUE(setup.service->ready()) << setup.service->log();
  // The expected page is read from the source tree, so the served page must match that file byte
  // for byte. With a typst on PATH no notice is put into it.
  const std::string page = fileText(sourcePath("src/server/assets/index.html"));
  const std::string fonts =
      "<option value=\"Alpha\">Alpha</option><option value=\"Beta\">Beta"
      "</option><option value=\"\"></option><option value=\"Gamma\">Gamma"
      "</option>";
  // No lout beside this service: Lout gives its source.
  const std::string outputs =
      "<option value=\"Typst\">Typst (PDF)</option><option value=\"Lout\">"
      "Lout (source)</option><option value=\"HTML\">HTML (web page)</option>"
      "<option value=\"Markdown\">Markdown (text)</option>";
  const std::string html = "text/html; charset=utf-8";
  const std::string text = "text/plain; charset=utf-8";
  struct Case {
    // `type` is the whole Content-Type. An empty `length` means that the header must equal the
    // size of the expected body, except for HEAD, where it is then not checked at all.
    std::string method, target;
    int status;
    std::string body, type, length;
  };
  // HEAD answers have an empty body but should carry the length that a GET would have, which is
  // why their lengths are written out. The lists answer to other methods as well, while the page
  // itself refuses a POST.
  const Case cases[] = {
      {"GET", "/", 200, page, html, std::to_string(page.size())},
      {"GET", "/?x=1", 200, page, html, std::to_string(page.size())},
      {"HEAD", "/", 200, "", html, std::to_string(page.size())},
      // Unknown paths are not found, whatever the method.
      {"GET", "/favicon.ico", 404, notFound("/favicon.ico"), text, ""},
      {"GET", "/fonts/", 404, notFound("/fonts/"), text, ""},
      {"POST", "/render/", 404, notFound("/render/"), text, ""},
      {"DELETE", "/favicon.ico", 404, notFound("/favicon.ico"), text, ""},
      {"HEAD", "/nothing", 404, "", text, ""},
      {"POST", "/", 405, "The form page can only be fetched (GET).\n", text,
       ""},
      {"GET", "/fonts", 200, fonts, text, std::to_string(fonts.size())},
      {"POST", "/fonts", 200, fonts, text, std::to_string(fonts.size())},
      {"HEAD", "/fonts", 200, "", text, std::to_string(fonts.size())},
      {"GET", "/outputs", 200, outputs, text, ""},
      {"PUT", "/outputs?a=b", 200, outputs, text, ""},
      {"HEAD", "/outputs", 200, "", text, std::to_string(outputs.size())},
      {"HEAD", "/htmx.min.js", 200, "", text, "46044"},

      {"GET", "/healthz", 200, "ok\n", text, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target);
    HttpReply reply = sendRequest(setup.port(), c.method, c.target);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
    EXPECT_EQ(typeOf(reply), c.type);
    // Where the length is "", the body's own (a HEAD's is not known here).
    if (!c.length.empty() || c.method != "HEAD") {
      EXPECT_EQ(reply.header("Content-Length"),
                c.length.empty() ? std::to_string(c.body.size()) : c.length);
    }
    // Of these cases only the POST to the page gets a 405, and such an answer has to name the
    // methods that would have worked.
    if (c.status == 405) {
      EXPECT_EQ(reply.header("Allow"), "GET, HEAD");
    }
  }
  // The script is too long to write into the table, so its bytes are pinned by size and hash.
  // Putting in another release of it means changing both numbers here and the length in the HEAD
  // case above.
  HttpReply script = sendRequest(setup.port(), "GET", "/htmx.min.js");
  EXPECT_EQ(script.body.size(), 46044u);
  EXPECT_EQ(sha256Hex(script.body),
            "cbb723c305cf6d6315c890909815523588509e2e092a59f8cfc4a885829689d5");
  EXPECT_EQ(typeOf(script), text);
  // Stopping first joins the log's reader, so the two checks below see the finished log and need
  // no waiting.
  setup.service->stop();
  EXPECT_EQ(setup.service->log(), "");
  // The notice counts 0 requests because every reply above was read to its end before the stop.
  EXPECT_EQ(setup.service->lifecycleMessages(),
            (std::vector<std::string>{
                "listening on 127.0.0.1:" + std::to_string(setup.port()),
                "shutting down: waiting up to 10s for 0 requests in flight",
                "stopped"}));
}

TEST(ServiceTest, ServesTheEditorPageAndTheExampleItStartsFrom) {
  RunningService setup(fakeTypst(kFonts, kCompile));
  ASSERT_TRUE(setup.service->ready()) << setup.service->log();
  struct Case {
    std::string target, file, type;
  };
  const Case cases[] = {
      {"/edit", "src/server/assets/edit.html", "text/html; charset=utf-8"},
      {"/example.json", "examples/resume.json", "application/json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    HttpReply reply = sendRequest(setup.port(), "GET", c.target);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, 200);
    // Compared with the files in the source tree, so the program under test has to be built from
    // the same state of them.
    EXPECT_EQ(reply.body, fileText(sourcePath(c.file)));
    EXPECT_EQ(typeOf(reply), c.type);
  }
  setup.service->stop();
  EXPECT_EQ(setup.service->log(), "");
}

TEST(ServiceTest, StyleListMarksTheServicesOwnStyle) {
  // The third name belongs to no style. The service must start with it all the same and offer the
  // usual list, with nothing selected.
  for (std::string style : {"twocol", "twocolcomp", "nosuch"}) {
    SCOPED_TRACE(style);
    RunningService setup(fakeTypst(kFonts, kCompile), {"-style", style});
    ASSERT_TRUE(setup.service->ready()) << setup.service->log();
    EXPECT_EQ(withoutData(sendRequest(setup.port(), "GET", "/styles").body),
              styleList(style));
  }
}

// A service started with a folder of one's own lists it, selected, beside
// the built-in styles, renders with it in the kinds it has, and reads
// résumés uploaded as YAML.
TEST(ServiceTest, ServesAStyleFolderOfOnesOwnAndYamlUploads) {
  // The folder's two resume templates give it two kinds, Typst and Markdown. work.tmpl is a helper
  // that the Markdown template calls by name, and it must not show up as a kind.
  TestDir style;
  style.writeFile("resume.typ.tmpl", "= {{ text .Basics.Name }}\n");
  style.writeFile("resume.md.tmpl", "# {{ text .Basics.Name }}\n"
                                    "{{ template \"work.tmpl\" .Work }}");
  style.writeFile("work.tmpl", "{{ range . }}- {{ text .Company }}\n{{ end }}");
  RunningService setup(fakeTypst(kFonts, kCompile), {"-style", style.path()});
  ASSERT_TRUE(setup.service->ready()) << setup.service->log();
  HttpReply styles = sendRequest(setup.port(), "GET", "/styles");
  // The folder comes after the built-in styles, under its path as the name. styleList("") selects
  // none of them, since the selection belongs to the folder.
  EXPECT_EQ(withoutData(styles.body),
            styleList("") + "<option value=\"" + style.path() +
                "\" selected>" + style.path() + "</option>");
  EXPECT_NE(styles.body.find("<option value=\"" + style.path() +
                             "\" data-kinds=\"Typst Markdown\""),
            std::string::npos)
      << styles.body;
  // The employer is written as `name` here, while the template asks for .Company, so "- Engines
  // Ltd" in the answer shows that the reader maps one to the other. The bare year 2015 must pass
  // as a date too.
  const std::string yaml =
      "basics:\n  name: Ada Lovelace\nwork:\n  - name: Engines Ltd\n"
      "    startDate: 2015\n";
  // An empty `style` sends no style field, so the style the service was started with applies.
  struct Case {
    std::string output, style, file, filename;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"Typst", "", kResume, "ada.json", 200,
       "%PDF-1.7 fake\n= Ada Lovelace\n"},
      {"Typst", style.path(), yaml, "ada.yaml", 200,
       "%PDF-1.7 fake\n= Ada Lovelace\n"},
      {"Markdown", style.path(), yaml, "ada.yml", 200,
       "# Ada Lovelace\n- Engines Ltd\n"},
      {"Markdown", "twocol", yaml, "ada.yaml", 400,
       "This style has no Markdown output: choose Typst.\n"},
      {"Markdown", "", "basics:\n  name: [Ada]\n", "ada.yaml", 422,
       "The file ada.yaml is not a résumé this service can read: cannot "
       "decode list into text field basics.name at line 2, column 9\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output + " " + c.style + " " + c.filename);
    // The output chosen here precedes the default "Typst" that formWith() adds, and so decides the
    // kind.
    std::vector<FormPart> form = formWith(c.file, {{"output", c.output}});
    form.back().filename = c.filename;
    // Put at the front, so that form.back() is still the upload.
    if (!c.style.empty()) form.insert(form.begin(), {"style", c.style});
    HttpReply reply = postForm(setup.port(), "/render", form);
    EXPECT_EQ(reply.status, c.status) << reply.body;
    EXPECT_EQ(reply.body, c.body);
  }
}

// Each style's option tells the page the kinds of its résumé and, for each,
// the form's fields that its template reads.
TEST(ServiceTest, StyleListSaysWhatEachStyleUses) {
  RunningService setup(fakeTypst(kFonts, kCompile));
  ASSERT_TRUE(setup.service->ready()) << setup.service->log();
  HttpReply styles = sendRequest(setup.port(), "GET", "/styles");
  EXPECT_EQ(typeOf(styles), "text/plain; charset=utf-8");
  EXPECT_EQ(withoutData(styles.body), styleList("default"));
  // Returns the opening tag of one option, up to its closing bracket, or "" when the list lacks
  // that style.
  auto option = [&](std::string_view name) {
    std::smatch m;
    std::regex of("<option value=\"" + std::string(name) + "\"[^>]*>");
    return std::regex_search(styles.body, m, of) ? m.str() : "";
  };
  // Looks only inside the tag of the named option, so one style's attribute cannot be taken for
  // another's. The result "(none)" means that the attribute is missing, while an empty string
  // means that it is there without a value.
  auto attribute = [&](std::string_view name, std::string_view attr) {
    std::smatch m;
    std::string text = option(name);
    std::regex of(" " + std::string(attr) + "=\"([^\"]*)\"");
    return std::regex_search(text, m, of) ? m[1].str() : "(none)";
  };
  // The attribute lists kinds in a fixed order, separated by blanks. A kind that a style lacks has
  // no attribute of its own, as the check of twocol's data-lout below shows.
  EXPECT_EQ(attribute("default", "data-kinds"), "Typst Lout HTML Markdown");
  EXPECT_EQ(attribute("twocol", "data-kinds"), "Typst");
  EXPECT_EQ(attribute("modern", "data-kinds"), "Typst Lout HTML Markdown");
  EXPECT_EQ(attribute("twocol", "data-lout"), "(none)");
  // The Markdown résumé prints dates in the format given, and no more.
  EXPECT_EQ(attribute("default", "data-markdown"), "DateFormat");
  // The whole string is compared, so the order of the fields matters as well as their names. A
  // template that starts or stops reading a field changes this list.
  EXPECT_EQ(attribute("twocol", "data-typst"),
            "HeadingFont BodyFont Paper ShowDates LimitHistory PageNumber "
            "OmitOmits SummarizeLimits IncludeSkills IncludeInterests "
            "IncludeAchievements IncludeReferences");
  // Every style takes the paper; the language is the modern style's, and
  // it writes dates in words.
  std::string modern = attribute("modern", "data-typst");
  // Searching for the two names side by side also checks that the language follows the paper
  // directly.
  EXPECT_NE(modern.find("Paper Lang"), std::string::npos) << modern;
  EXPECT_EQ(modern.find("DateFormat"), std::string::npos) << modern;
  std::string plain = attribute("default", "data-typst");
  EXPECT_NE(plain.find("Paper"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("Lang"), std::string::npos) << plain;
}

TEST(ServiceTest, StartsWithoutTypstAndSaysWhy) {
  RunningService setup("");  // an empty folder on PATH: no typst anywhere
  ASSERT_TRUE(setup.service->ready()) << setup.service->log();
  // The second place searched lies beside the folder of the program, not in it: for a program in
  // /x/bin it would be /x/lib/vitae/typst/bin. The same sentence is expected in the page, the
  // health answer, the failed render and the log.
  const std::string why =
      "not found on PATH or in " +
      std::filesystem::path(setup.programs.path()).parent_path().string() +
      "/lib/vitae/typst/bin; reinstalling the vitae package puts it there";
  // Without a typesetter the list is empty, yet the request succeeds; the empty answer carries no
  // Content-Type.
  HttpReply fonts = sendRequest(setup.port(), "GET", "/fonts");
  EXPECT_EQ(fonts.status, 200);
  EXPECT_EQ(fonts.body, "");
  EXPECT_EQ(typeOf(fonts), "-");
  // The page says so where a person sees it, and so does the health check.
  std::string page_file = fileText(sourcePath("src/server/assets/index.html"));
  const std::string mark = "<!-- notice -->";
  // Checked before the replacement, because replacing at a position that was not found would throw
  // and hide the real cause.
  ASSERT_NE(page_file.find(mark), std::string::npos);
  // Builds the page that should be served: the source file with its marker comment exchanged for
  // the notice. The rest must stay as it is, since the whole page is compared.
  page_file.replace(
      page_file.find(mark), mark.size(),
      "<div class=\"notice\" role=\"alert\"><strong>Typst PDFs cannot be "
      "made here:</strong> the service cannot run typst (" +
          why + "). The other outputs still work.</div>");
  HttpReply page = sendRequest(setup.port(), "GET", "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, page_file);
  EXPECT_EQ(typeOf(page), "text/html; charset=utf-8");
  HttpReply head = sendRequest(setup.port(), "HEAD", "/");
  EXPECT_EQ(head.status, 200);
  // The health check answers 503 while the page still answers 200: the service is up but cannot do
  // all of its work.
  HttpReply health = sendRequest(setup.port(), "GET", "/healthz");
  EXPECT_EQ(health.status, 503);
  EXPECT_EQ(health.body, "typesetter missing: " + why + "\n");
  // What needs no typst is still made.
  HttpReply markdown = postForm(setup.port(), "/render",
                                formWith(kResume, {{"output", "Markdown"}}));
  EXPECT_EQ(markdown.status, 200);
  EXPECT_EQ(markdown.body.rfind("# ", 0), 0u) << markdown.body;
  // This form keeps the default output, Typst, and so needs the missing program.
  HttpReply pdf = postForm(setup.port(), "/render", formWith(kResume));
  EXPECT_EQ(pdf.status, 500);
  EXPECT_EQ(pdf.body, "Typesetting failed: typst: " + why + "\n");
  setup.service->stop();
  // The bare reason is logged once, and once more with the failed render. The page, the font list,
  // the health check and the Markdown render add no lines.
  EXPECT_EQ(
      setup.service->logMessages(),
      (std::vector<std::string>{why, "error running typst: typst: " + why}));
  EXPECT_EQ(setup.tmp.listing(), "");
}

TEST(ServiceTest, FontListsTakeLinesVerbatimAndStopAtAnOverlongLine) {
  struct Case {
    std::string name, fonts, want;
  };
  // A line of 70000 characters ends the list: One is kept, the long line and Two are dropped, and
  // nothing is logged. A probe that fails gives no list at all, even though it had already printed
  // Alpha.
  const Case cases[] = {
      {"verbatim", "printf 'A \"q\"\\n<b>&\\n'",
       "<option value=\"A \"q\"\">A \"q\"</option>"
       "<option value=\"<b>&\"><b>&</option>"},
      {"overlong line",
       "echo One; head -c 70000 /dev/zero | tr '\\0' x; "
       "echo; echo Two",
       "<option value=\"One\">One</option>"},
      {"failing probe", "echo Alpha; exit 3", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The script differs from case to case, so each needs a service of its own.
    RunningService setup(fakeTypst(c.fonts, kCompile));
    ASSERT_TRUE(setup.service->ready()) << setup.service->log();
    HttpReply fonts = sendRequest(setup.port(), "GET", "/fonts");
    EXPECT_EQ(fonts.status, 200);
    EXPECT_EQ(fonts.body, c.want);
    setup.service->stop();
    // An empty `want` stands for the failing probe, the one case that should leave a line in the
    // log.
    EXPECT_EQ(setup.service->logMessages(),
              c.want.empty() ? std::vector<std::string>{"exit status 3"}
                             : std::vector<std::string>{});
  }
}

TEST(ServiceTest, ABusyAddressEndsTheProgram) {
  RunningService first(fakeTypst(kFonts, kCompile));
  ASSERT_TRUE(first.service->ready());
  std::string address = "127.0.0.1:" + std::to_string(first.port());
  TestDir bin;
  bin.writeScript("typst", fakeTypst(kFonts, kCompile));
  // ready() would prove nothing about this one: the constructor's probe goes to a port that the
  // first service already answers on. What counts is how the program ends.
  ServiceProcess second(ServiceOptions{bin.path(), "", {}, address});
  // waitForExit() also works when the constructor has already reaped the process, because the
  // status is kept.
  EXPECT_EQ(second.waitForExit(), 2);
  std::string log = second.log();
  // Compares the first line with its newline and leaves open what follows it. With no newline in
  // the log, npos + 1 is 0, the piece is empty and the check fails.
  EXPECT_EQ(
      log.substr(0, log.find('\n') + 1),
      "panic: listen tcp " + address + ": bind: address already in use\n");
  // The first service is still there.
  EXPECT_EQ(sendRequest(first.port(), "GET", "/outputs").status, 200);
}

TEST(ServiceTest, RendersThePostedResumeThroughTypst) {
  RunningService setup(fakeTypst(kFonts, kCompile));
  ASSERT_TRUE(setup.service->ready()) << setup.service->log();
  std::vector<FormPart> form = formWith(kResume);
  // The name of the upload decides the name of the download: ann.json comes back as ann.pdf.
  form.back().filename = "ann.json";
  HttpReply reply = postForm(setup.port(), "/render", form);
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.status, 200) << setup.service->log();
  EXPECT_EQ(reply.header("Content-Type"), "application/pdf");
  EXPECT_EQ(reply.header("Content-Length"), std::to_string(reply.body.size()));
  // The fake PDF is a line of 14 characters, newline included, followed by the Typst source. That
  // is why the name from the résumé can be looked for in the body below.
  EXPECT_EQ(reply.body.substr(0, 14), "%PDF-1.7 fake\n");
  EXPECT_NE(reply.body.find("Ada Lovelace"), std::string::npos);
  // Named after the upload; no header tells where the server keeps files.
  EXPECT_EQ(reply.header("Content-Disposition"),
            "attachment; filename=\"ann.pdf\"");
  for (const auto& [name, value] : reply.headers) {
    EXPECT_EQ(value.find(setup.tmp.path()), std::string::npos) << name;
  }
  // typst got a source file in a private folder of the temporary directory.
  std::ifstream compiled(setup.bin.path() + "/compiled");
  // The fake typst adds the path of its source to this file on each run, and this test makes one
  // run.
  std::string source;
  std::getline(compiled, source);
  // The folder name ends in the six characters that mkdtemp puts in place of its X's, and the
  // source inside has a number in its name.
  EXPECT_TRUE(std::regex_match(
      source,
      std::regex(setup.tmp.path() + "/vitae-[A-Za-z0-9]{6}/res_[0-9]+\\.typ")))
      << source;
  // The private folder must be gone by the time the reply has been read.
  EXPECT_EQ(setup.tmp.listing(), "");
  setup.service->stop();
  EXPECT_EQ(setup.service->log(), "");
}

// A résumé in the JSON Resume spellings renders; what it leaves unused is
// not logged, and an unreadable date is logged with its place.
TEST(ServiceTest, JsonResumeInputRendersAndUnusedKeysAreNotLogged) {
  RunningService setup(fakeTypst(kFonts, kCompile));
  ASSERT_TRUE(setup.service->ready()) << setup.service->log();
  // "nmae" is a misspelt key and "projects" a section the rendering leaves out; neither may stop
  // the résumé. The employer and the open end date are given in the JSON Resume spellings.
  const std::string resume =
      R"({"basics": {"name": "Ada Lovelace", "nmae": "x"},
          "work": [{"name": "Engines Ltd", "position": "Analyst",
                    "startDate": "2015-03", "endDate": "Present"}],
          "projects": [{"name": "Difference Engine"}]})";
  HttpReply reply = postForm(setup.port(), "/render", formWith(resume));
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.status, 200) << setup.service->log();
  EXPECT_NE(reply.body.find("Engines Ltd"), std::string::npos);

  // September has 30 days, so this date has the right form but names no day.
  HttpReply bad = postForm(
      setup.port(), "/render",
      formWith(R"({"work": [{"name": "A", "startDate": "2024-09-31"}]})"));
  EXPECT_EQ(bad.status, 422);
  setup.service->stop();
  // One line in all, which also proves that the first post, with its unused keys, logged nothing.
  // The line gives the place of the date but not the date itself.
  EXPECT_EQ(setup.service->logMessages(),
            std::vector<std::string>{"error unmarshalling: work[0].startDate "
                                     "(the rest is not logged)"});
}

TEST(ServiceTest, FontFieldsCannotLeaveTheirTypstString) {
  RunningService setup(fakeTypst(kFonts, kCompile));
  ASSERT_TRUE(setup.service->ready());
  // Written as it stands into a Typst string, this text would close the string at its first quote,
  // and the rest would be read as code.
  const std::string evil = "X\"); #panic(\"owned\") //\\";
  HttpReply reply =
      postForm(setup.port(), "/render",
               formWith(kResume, {{"headerfont", evil}, {"bodyfont", evil}}));
  ASSERT_EQ(reply.status, 200) << setup.service->log();
  // Two checks, since the text must be there but changed: the raw form is absent, and the form
  // with a backslash before each quote and backslash is present.
  EXPECT_EQ(reply.body.find(evil), std::string::npos);
  EXPECT_NE(reply.body.find("X\\\"); #panic(\\\"owned\\\") //\\\\"),
            std::string::npos);
}

TEST(ServiceTest, AnswersAndLogsEveryFailure) {
  // The boundary in this header has to be the one used in the bodies below, or each multipart case
  // would fail as malformed.
  const std::string type =
      "multipart/form-data; boundary=" + std::string(kBoundary);
  // Taken from the decoder itself, so the expected answer follows its wording. The log line of
  // that case is written out in full, because it holds only the place.
  std::string not_json_error = decodeResume("not json").error().message();
  // The four cases without a usable file share one sentence and differ only in the reason in
  // brackets, which is also what the log gets.
  auto no_file = [](std::string why) {
    return "No résumé file arrived with the form (" + why +
           "). Choose a JSON file and press Render again.\n";
  };
  struct Case {
    std::string name;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int status;
    std::string answer;
    // Just the lines that this case adds, without time stamps; an empty list means that it must
    // log nothing.
    std::vector<std::string> log;
  };
  // The codes follow a rule: 400 when the form or a field is wrong or the upload cannot be parsed,
  // and 422 when it parses but does not make a résumé. A line is logged for a missing file and for
  // an upload that cannot be decoded, while an empty upload, an unknown style, a missing kind or a
  // bad limit date goes only to the sender.
  const Case cases[] = {
      {"get",
       "GET",
       {},
       "",
       405,
       "Documents are made from a form posted here: open / and press "
       "Render.\n",
       {}},
      {"url-encoded post",
       "POST",
       {{"Content-Type", "application/x-www-form-urlencoded"}},
       "file=x",
       400,
       no_file("request Content-Type isn't multipart/form-data"),
       {"error getting form file: request Content-Type isn't "
        "multipart/form-data"}},
      {"no file part",
       "POST",
       {{"Content-Type", type}},
       multipartBody({{"limit", "on"}}),
       400,
       no_file("http: no such file"),
       {"error getting form file: http: no such file"}},
      {"file sent as a plain field",
       "POST",
       {{"Content-Type", type}},
       multipartBody({{"file", kResume}}),
       400,
       no_file("http: no such file"),
       {"error getting form file: http: no such file"}},
      {"malformed body",
       "POST",
       {{"Content-Type", type}},
       "--" + std::string(kBoundary) + "\r\ngarbage without an end",
       400,
       no_file("multipart: malformed body"),
       {"error getting form file: multipart: malformed body"}},
      {"empty upload",
       "POST",
       {{"Content-Type", type}},
       multipartBody(formWith("")),
       400,
       "The file resume.json is empty: there is no résumé in it.\n",
       {}},
      {"not json",
       "POST",
       {{"Content-Type", type}},
       multipartBody(formWith("not json")),
       400,
       "The file resume.json is not a résumé this service can read: " +
           not_json_error + "\n",
       // The reader's message quotes the résumé ("last read: 'n'"): the log
       // keeps only its place.
       {"error unmarshalling: parse error at line 1, column 2 (the rest is "
        "not logged)"}},
      // Refused as on the command line, and said why.
      {"byte order mark",
       "POST",
       {{"Content-Type", type}},
       multipartBody(formWith("\xEF\xBB\xBF" + std::string(kResume))),
       400,
       "The file resume.json is not a résumé this service can read: parse "
       "error at line 1, column 1: unexpected byte order mark\n",
       {"error unmarshalling: parse error at line 1, column 1 (the rest is "
        "not logged)"}},
      {"unknown style",
       "POST",
       {{"Content-Type", type}},
       multipartBody(formWith(kResume, {{"style", "../default"}})),
       400,
       "There is no style named \"../default\".\n",
       {}},
      {"kind the style lacks",
       "POST",
       {{"Content-Type", type}},
       multipartBody(
           formWith(kResume, {{"style", "twocol"}, {"output", "Lout"}})),
       400,
       "This style has no Lout output: choose Typst.\n",
       {}},
      {"history limit that is no date",
       "POST",
       {{"Content-Type", type}},
       multipartBody(formWith(kResume, {{"limitdate", "last year"}})),
       400,
       "The date to limit the work history to, \"last year\", cannot be "
       "read: wrong form; write YYYY-MM-DD, YYYY-MM or YYYY.\n",
       {}},
      // JSON, but no résumé: the document cannot be used.
      {"json that is no object",
       "POST",
       {{"Content-Type", type}},
       multipartBody(formWith("[]")),
       422,
       "The file resume.json is not a résumé this service can read: cannot "
       "decode list into top-level object\n",
       {"error unmarshalling: cannot decode list into top-level object"}},
      {"date in words",
       "POST",
       {{"Content-Type", type}},
       multipartBody(formWith(
           R"({"work": [{"company": "A", "startDate": "May 2020"}]})")),
       422,
       "The file resume.json is not a résumé this service can read: "
       "work[0].startDate: May 2020: wrong form; write YYYY-MM-DD, YYYY-MM, "
       "YYYY or present\n",
       {"error unmarshalling: work[0].startDate (the rest is not logged)"}},
      // The decoder names the field.
      {"unreadable date",
       "POST",
       {{"Content-Type", type}},
       multipartBody(formWith(
           R"({"work": [{"company": "A", "startDate": "2020-13-01"}]})")),
       422,
       "The file resume.json is not a résumé this service can read: "
       "work[0].startDate: 2020-13-01: month out of range\n",
       {"error unmarshalling: work[0].startDate (the rest is not logged)"}},
  };
  RunningService setup(fakeTypst(kFonts, kCompile));
  ASSERT_TRUE(setup.service->ready());
  // One service answers all the cases and its log grows, so this is the running total: 0 after
  // "get", 4 after "malformed body", still 4 after "empty upload" and 5 after "not json".
  size_t lines = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply reply =
        sendRequest(setup.port(), c.method, "/render", c.headers, c.body);
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(typeOf(reply), "text/plain; charset=utf-8");
    EXPECT_EQ(reply.body, c.answer);
    if (c.status == 405) {
      EXPECT_EQ(reply.header("Allow"), "POST");
    }
    lines += c.log.size();
    // The reply may arrive before its log line has been read from the pipe, so the test waits for
    // the total instead of looking at once.
    std::vector<std::string> all = messagesOf(setup.service->waitForLog(lines));
    // The tail of the log is what this case added. The min keeps the start inside the vector if
    // fewer lines came than expected.
    std::vector<std::string> last(
        all.end() - std::min(all.size(), c.log.size()), all.end());
    EXPECT_EQ(last, c.log);
    // Catches a line too many, which the comparison of the tail could miss.
    EXPECT_EQ(all.size(), lines);
    EXPECT_EQ(setup.tmp.listing(), "");
  }
  // None of them reached typst.
  EXPECT_EQ(access((setup.bin.path() + "/compiled").c_str(), F_OK), -1);
  // And the service is still serving.
  EXPECT_EQ(sendRequest(setup.port(), "GET", "/outputs").status, 200);
}

// A document of the service's making that typst refuses is the service's
// fault (500); with mark-up in fields, it is the résumé's (422).
TEST(ServiceTest, TypstFailuresAreLoggedAndAnswered) {
  struct Case {
    std::string name, compile;
    // A regular expression that must match the whole answer, so brackets and full stops meant as
    // such are escaped.
    std::string answer;
    std::vector<std::string> log;  // regular expressions
    // The defaults fit the common case, a failure on the service's side without mark-up, and let
    // most entries leave both out.
    int status = 500;
    bool markup = false;
  };
  // typst's diagnostic quotes the résumé's lines; neither the answer nor
  // the log may repeat them, and the log holds not even the message.
  const std::string diagnostic =
      "printf 'error: unclosed delimiter\\n  ┌─ %s:3:5\\n  │\\n3 │ Ada "
      "Lovelace, 12 Secret Lane\\n  │     ^\\n' \"$2\" >&2; exit 1";
  const Case cases[] = {
      {"typst fails",
       diagnostic,
       "Typesetting failed at line 3, column 5 of the document made from the "
       "résumé: error: unclosed delimiter\n",
       {"error running typst: typst: failed at res_[0-9]+\\.typ:3:5 \\(its "
        "message is not logged\\)"}},
      {"typst refuses the résumé's mark-up",
       diagnostic,
       "Typesetting failed at line 3, column 5 of the document made from the "
       "résumé: error: unclosed delimiter \\(\"Mark-up in fields\" is "
       "ticked, so the résumé's mark-up is typeset as written: check it, or "
       "untick the box\\.\\)\n",
       {"error running typst: typst: failed at res_[0-9]+\\.typ:3:5 \\(its "
        "message is not logged\\)"},
       422,
       true},
      {"typst is killed while typesetting mark-up",
       "kill -KILL $$",
       "Typesetting failed: typst: signal: killed\n",
       {"error running typst: typst: signal: killed"},
       500,
       true},
      {"typst writes no pdf",
       "exit 0",
       "The typesetter finished but left no PDF \\(a problem on the "
       "server's side\\)\\.\n",
       {"error reading pdf: open .*/res_[0-9]+\\.typ\\.pdf: no such file or "
        "directory"}},
      {"typst is killed",
       "kill -KILL $$",
       "Typesetting failed: typst: signal: killed\n",
       {"error running typst: typst: signal: killed"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunningService setup(fakeTypst(kFonts, c.compile));
    ASSERT_TRUE(setup.service->ready());
    // Without the box no markup field is sent at all, which is how the form stands for "off".
    std::vector<FormPart> markup = {{"markup", "on"}};
    HttpReply reply = postForm(
        setup.port(), "/render",
        formWith(kResume, c.markup ? markup : std::vector<FormPart>{}));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_TRUE(std::regex_match(reply.body, std::regex(c.answer)))
        << reply.body;
    EXPECT_EQ(setup.tmp.listing(), "");
    setup.service->stop();
    std::vector<std::string> log = setup.service->logMessages();
    // Stops the case when the counts differ, because the loop below uses one index for both lists.
    ASSERT_EQ(log.size(), c.log.size()) << setup.service->log();
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_TRUE(std::regex_match(log[i], std::regex(c.log[i]))) << log[i];
    }
    // Searches the whole log with its time stamps, not just the expected lines, for the address
    // from the diagnostic.
    EXPECT_EQ(setup.service->log().find("Secret Lane"), std::string::npos);
  }
}

TEST(ServiceTest, AnUnusableTemporaryDirectoryIsReported) {
  TestDir bin;
  bin.writeScript("typst", fakeTypst(kFonts, kCompile));
  TestDir tmp;
  // Only the parent exists. The service must start all the same, since it needs the folder only
  // when it renders.
  const std::string missing = tmp.path() + "/gone";
  ServiceProcess service(
      ServiceOptions{bin.path() + ":/usr/bin:/bin", missing, {}, ""});
  ASSERT_TRUE(service.ready());
  HttpReply reply = postForm(service.port(), "/render", formWith(kResume));
  EXPECT_EQ(reply.status, 500);
  // The failure belongs to that one request; routes that write no files go on working.
  EXPECT_EQ(sendRequest(service.port(), "GET", "/outputs").status, 200);
  service.stop();
  // The message keeps the X's of the template, since mkdtemp failed before it could fill them in.
  EXPECT_EQ(
      service.logMessages(),
      std::vector<std::string>{"error creating tmpfile: mkdtemp " + missing +
                               "/vitae-XXXXXX: no such file or "
                               "directory"});
}

TEST(ServiceTest, AFailedRenderingRunsNoTypst) {
  // A style of one's own whose template fails while it runs.
  TestDir style;
  // The template can be parsed, so the service starts and lists the style; the unknown field is
  // met only when a résumé is rendered with it.
  style.writeFile("resume.typ.tmpl", "{{ .Basics.Nickname }}\n");
  RunningService setup(fakeTypst(kFonts, kCompile), {"-style", style.path()});
  ASSERT_TRUE(setup.service->ready()) << setup.service->log();
  HttpReply reply = postForm(setup.port(), "/render", formWith(kResume));
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(setup.tmp.listing(), "");
  setup.service->stop();
  std::vector<std::string> log = setup.service->logMessages();
  ASSERT_EQ(log.size(), 1u) << setup.service->log();
  // Only the start is fixed here; the rest is the template engine's own wording.
  EXPECT_EQ(log[0].rfind("error rendering: ", 0), 0u) << log[0];
  // The source has to be complete before typst is started, so a failed rendering leaves no trace
  // of a run.
  EXPECT_EQ(access((setup.bin.path() + "/compiled").c_str(), F_OK), -1);
}

TEST(ServiceTest, ConcurrentPostsGetTheirOwnFiles) {
  // Each compile waits until the other has started too, so both requests
  // are in flight at once.
  const std::string compile =
      "d=$(dirname \"$0\"); echo \"$2\" >> \"$d/compiled\"\n"
      "while [ $(wc -l < \"$d/compiled\") -lt 2 ]; do sleep 0.01; done\n"
      "{ printf '%%PDF-1.7 fake\\n'; echo \"$2\"; } > \"$3\"";
  RunningService setup(fakeTypst(kFonts, compile));
  ASSERT_TRUE(setup.service->ready());
  auto post = [&] {
    return postForm(setup.port(), "/render", formWith(kResume));
  };
  // Each post needs a thread of its own. With a deferred launch the first would run inside a.get()
  // and wait for a second compile that had not been sent.
  auto a = std::async(std::launch::async, post);
  auto b = std::async(std::launch::async, post);
  HttpReply ra = a.get(), rb = b.get();
  ASSERT_EQ(ra.status, 200);
  ASSERT_EQ(rb.status, 200);
  // Each "PDF" names its own source file.
  EXPECT_NE(ra.body, rb.body);
  EXPECT_EQ(setup.tmp.listing(), "");
}

TEST(ServiceTest, RealTypstMakesAPdfInEveryStyle) {
  std::string typst = realTypst();
  if (typst.empty()) GTEST_SKIP() << "tools/typst is not installed";
  // The example is a full résumé, so each style's template is tried with real content and not just
  // a name.
  std::string resume = fileText(sourcePath("examples/resume.json"));
  ASSERT_FALSE(resume.empty());
  for (std::string style : {"default", "twocol", "twocolcomp", "modern"}) {
    SCOPED_TRACE(style);
    TestDir bin, tmp;
    // The link puts the real tool on PATH under the name the service looks for.
    ASSERT_EQ(symlink(typst.c_str(), (bin.path() + "/typst").c_str()), 0);
    ServiceProcess service(ServiceOptions{
        bin.path() + ":/usr/bin:/bin", tmp.path(), {"-style", style}, ""});
    ASSERT_TRUE(service.ready()) << service.log();
    HttpReply fonts = sendRequest(service.port(), "GET", "/fonts");
    // The form asks for Noto Sans in both font fields, so the tool has to offer it for the render
    // below to mean anything.
    EXPECT_NE(fonts.body.find("<option value=\"Noto Sans\">Noto Sans</option>"),
              std::string::npos);
    HttpReply reply = postForm(service.port(), "/render", formWith(resume));
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.status, 200) << service.log();
    EXPECT_EQ(reply.body.substr(0, 5), "%PDF-");
    EXPECT_EQ(reply.header("Content-Type"), "application/pdf");
    EXPECT_EQ(reply.header("Content-Length"),
              std::to_string(reply.body.size()));
    EXPECT_EQ(tmp.listing(), "");
    service.stop();
    // An empty log shows that neither the start nor the render had anything to complain about.
    EXPECT_EQ(service.log(), "");
  }
}

TEST(ServiceTest, TypstSeesOnlyTheRequestsOwnFolder) {
  std::string typst = realTypst();
  if (typst.empty()) GTEST_SKIP() << "tools/typst is not installed";
  // By default résumé text prints as written; with "markup" on it reaches
  // Typst markup as it stands, and then a résumé can ask typst to read
  // files below its project root: only the request's own folder.
  struct Case {
    // Fields added to the usual form; the empty list leaves the mark-up box unticked.
    std::vector<FormPart> fields;
    int status;
  };
  const Case cases[] = {
      {{}, 200},
      // The résumé's own mark-up is refused: the résumé's mistake.
      {{{"markup", "on"}}, 422},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    TestDir bin, tmp;
    ASSERT_EQ(symlink(typst.c_str(), (bin.path() + "/typst").c_str()), 0);
    // The file lies in the service's temporary directory, one level above the private folder of a
    // request. It is therefore close by, yet outside the project root that typst is given.
    tmp.writeFile("secret.txt", "TOPSECRET");
    ServiceProcess service(
        ServiceOptions{bin.path() + ":/usr/bin:/bin", tmp.path(), {}, ""});
    ASSERT_TRUE(service.ready()) << service.log();
    // The name calls Typst's read with a path that starts at the project root. The raw string
    // carries a delimiter of its own because the text contains a bracket followed by a quote,
    // which would end a plain one.
    HttpReply reply = postForm(
        service.port(), "/render",
        formWith(R"json({"basics": {"name": "#read(\"/secret.txt\")"}})json",
                 c.fields));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body.find("TOPSECRET"), std::string::npos);
    // The planted file is still there and nothing else is: the request's folder was removed in
    // both cases.
    EXPECT_EQ(tmp.listing(), "secret.txt");
    service.stop();
    // Without mark-up the call is printed as plain text and a PDF comes out. With it, typst runs
    // the call, finds no such file below its root and fails.
    if (c.status == 200) {
      EXPECT_EQ(reply.body.substr(0, 5), "%PDF-");
      EXPECT_EQ(service.log(), "");
    } else {
      EXPECT_NE(
          service.log().find("error running typst: typst: failed at res_"),
          std::string::npos)
          << service.log();
    }
  }
}

// One job is still running and the other ended in 2003, so a limit in 2011 falls between them. The
// skill is there for the include switches.
const char kTwoJobs[] =
    R"({"basics": {"name": "Ada Lovelace"},
        "skills": [{"name": "Maths", "keywords": ["Analysis"]}],
        "work": [{"company": "Engines Ltd", "position": "Analyst",
                  "startDate": "2015-01-01", "endDate": "current"},
                 {"company": "Old Mill", "position": "Miller",
                  "startDate": "2001-01-01", "endDate": "2003-06-30"}]})";

TEST(ServiceTest, FormFieldsReachTheRendering) {
  struct Case {
    std::string name;
    std::vector<FormPart> fields;
    std::vector<std::string> present, absent;
  };
  // The texts are pieces of Typst source, which the fake PDF carries. Without a limit Miller has a
  // full entry; with the limit he moves to a short one under Additional Experience. The last two
  // cases differ only in includeskills, which formWith() does not send, so leaving it out must
  // drop the section.
  const Case cases[] = {
      // The page's defaults: every box ticked, no date.
      {"no date means the whole history",
       {{"limitdate", ""}},
       {"*Miller* ", "| Old Mill]", "*Analyst* "},
       {"Additional Experience"}},
      {"a date cuts and summarises",
       {{"limitdate", "2011-12-01"}},
       {"*Additional Experience*", "[Miller, Old Mill "},
       {"*Miller* "}},
      {"a style of the list",
       {{"style", "twocol"}, {"includeskills", "on"}},
       {"= SKILLS"},
       {"= Work History"}},
      {"its include switches", {{"style", "twocol"}}, {}, {"= SKILLS"}},
  };
  RunningService setup(fakeTypst(kFonts, kCompile));
  ASSERT_TRUE(setup.service->ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpReply reply =
        postForm(setup.port(), "/render", formWith(kTwoJobs, c.fields));
    // Stops here on a failure, since an error text would satisfy the checks for absent pieces
    // without proving anything.
    ASSERT_EQ(reply.status, 200) << reply.body;
    for (const std::string& text : c.present) {
      EXPECT_NE(reply.body.find(text), std::string::npos) << text;
    }
    for (const std::string& text : c.absent) {
      EXPECT_EQ(reply.body.find(text), std::string::npos) << text;
    }
  }
}

// The text document that the service should answer for `kind` with the
// fields of formWith().
std::string expectedText(const OutputKind& kind) {
  // Rebuilds in memory the request that formWith() sends, without the upload, so the expected text
  // comes from the same configuration code as the service's. This checks the way through the
  // service, not the wording of the templates.
  Request request;
  for (const FormPart& part : formWith(kResume)) {
    if (!part.is_file) request.form.emplace_back(part.name, part.content);
  }
  // formWith() names no style, so the default one has to be used here as well.
  Config config = formConfig(request, *embeddedStyles().sub("styles/default"));
  Result<Resume> resume = decodeResume(kResume);
  std::ostringstream out;
  // Kinds are told apart by address, so callers must pass the objects that the kind functions
  // return; anything but HTML and Markdown is written as Lout.
  Status done = &kind == &htmlKind() ? toHtml(out, config, *resume)
                : &kind == &markdownKind()
                    ? toMarkdown(out, config, *resume)
                    : toLout(out, false, config, *resume);
  EXPECT_TRUE(done);
  return out.str();
}

TEST(ServiceTest, EachOutputChoiceGivesItsDocument) {
  // Fake lout and ps2pdf, as the service calls them.
  const std::string lout = "cat \"$2\"\n";
  // The fake lout prints its source unchanged and the fake ps2pdf puts one line before it. The
  // finished "PDF" is thus that line followed by the Lout source, which can be compared in full.
  const std::string ps2pdf =
      "{ printf '%%PDF-1.4 from ps\\n'; cat \"$2\"; } > \"$3\"\n";
  struct Case {
    std::string output;
    // Decides what "Lout" means: the source as plain text without the program, a PDF with it.
    bool lout_installed;
    std::string type, disposition, body_start;
    const OutputKind* text_kind;  // for the text kinds: whose whole text
    // True when the whole body is compared with expectedText(); otherwise only its start is,
    // against `body_start`.
    bool text;
  };
  const Case cases[] = {
      {"Typst", false, "application/pdf", "attachment; filename=\"ann.pdf\"",
       "%PDF-1.7 fake\n", &typstKind(), false},
      {"Markdown", false, "text/markdown; charset=utf-8",
       "attachment; filename=\"ann.md\"", "", &markdownKind(), true},
      {"HTML", false, "text/html; charset=utf-8",
       "attachment; filename=\"ann.html\"", "", &htmlKind(), true},
      {"Lout", false, "text/plain; charset=utf-8",
       "attachment; filename=\"ann.lout\"", "", &loutKind(), true},
      {"Lout", true, "application/pdf", "attachment; filename=\"ann.pdf\"",
       "%PDF-1.4 from ps\n", &loutKind(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output + (c.lout_installed ? " with lout" : ""));
    RunningService setup(fakeTypst(kFonts, kCompile));
    // The service is already running at this point, so the test also relies on lout being looked
    // for when a request comes and not just at the start.
    if (c.lout_installed) {
      setup.bin.writeScript("lout", lout);
      setup.bin.writeScript("ps2pdf", ps2pdf);
    }
    ASSERT_TRUE(setup.service->ready());
    // The output given here comes before the default "Typst" and so is the one that counts.
    std::vector<FormPart> form = formWith(kResume, {{"output", c.output}});
    form.back().filename = "ann.json";
    HttpReply reply = postForm(setup.port(), "/render", form);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.header("Content-Type"), c.type);
    EXPECT_EQ(reply.header("Content-Disposition"), c.disposition);
    if (c.text) {
      EXPECT_EQ(reply.body, expectedText(*c.text_kind));
    } else {
      EXPECT_EQ(reply.body.substr(0, c.body_start.size()), c.body_start);
    }
    if (c.lout_installed) {
      // The PostScript came from the Lout source.
      EXPECT_EQ(reply.body.substr(c.body_start.size()),
                expectedText(loutKind()));
    }
    EXPECT_EQ(setup.tmp.listing(), "");
    setup.service->stop();
    EXPECT_EQ(setup.service->log(), "");
  }
}

TEST(ServiceTest, OperatorsSeeHealthAndCounters) {
  // The limit is set to 3 so that vitae_render_slots below can be told from a default.
  RunningService setup(fakeTypst(kFonts, kCompile), {"-max-renders", "3"});
  ASSERT_TRUE(setup.service->ready());
  // These four requests make the numbers below: one 200, then 400, 422 and 404, which add up to
  // three client errors. Only the first reaches the typesetter, so the duration histogram counts
  // 1.
  EXPECT_EQ(postForm(setup.port(), "/render", formWith(kResume)).status, 200);
  EXPECT_EQ(postForm(setup.port(), "/render", formWith("")).status, 400);
  EXPECT_EQ(postForm(setup.port(), "/render", formWith("[]")).status, 422);
  EXPECT_EQ(sendRequest(setup.port(), "GET", "/nothing").status, 404);
  // Asked before the metrics are read, because the /healthz counter is expected to stand at 1.
  HttpReply health = sendRequest(setup.port(), "GET", "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok\n");
  HttpReply metrics = sendRequest(setup.port(), "GET", "/metrics");
  EXPECT_EQ(metrics.status, 200);
  EXPECT_EQ(metrics.header("Content-Type"), "text/plain; version=0.0.4");
  // Each entry ends with its newline, so a value of 1 is not found in a 12. The unknown path is
  // counted under the route "/", which keeps made-up paths from adding series of their own. The
  // one open connection is that of the metrics request itself.
  for (std::string line : {
           "vitae_http_requests_total{route=\"/render\",status=\"200\"} 1\n",
           "vitae_http_requests_total{route=\"/render\",status=\"400\"} 1\n",
           "vitae_http_requests_total{route=\"/healthz\",status=\"200\"} 1\n",
           "vitae_http_requests_total{route=\"/render\",status=\"422\"} 1\n",
           "vitae_http_requests_total{route=\"/\",status=\"404\"} 1\n",
           "vitae_http_client_errors_total 3\n",
           "vitae_http_server_errors_total 0\n",
           "# TYPE vitae_render_duration_seconds histogram\n",
           "vitae_render_duration_seconds_bucket{le=\"+Inf\"} 1\n",
           "vitae_render_duration_seconds_count 1\n",
           "vitae_typeset_failures_total 0\n",
           "vitae_typeset_timeouts_total 0\n",
           "vitae_busy_total 0\n",
           "vitae_render_queue_depth 0\n",
           "vitae_renders_running 0\n",
           "vitae_render_slots 3\n",
           "vitae_connections_open 1\n",
           "vitae_draining 0\n",
       }) {
    // The order of the lines is left open; a miss prints the wanted line and then the whole
    // answer.
    EXPECT_NE(metrics.body.find(line), std::string::npos)
        << line << metrics.body;
  }
}

}  // namespace
}  // namespace vitae
