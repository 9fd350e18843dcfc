/*
 * Checks how a résumé reads as engine values: by field name, by address, by lifetime and from a
 * template. Most tests wrap the document built by sampleResume with resumeValue, follow a dotted
 * path with walk, and compare either the describeValue text or the raw pointer with what the
 * document holds. The literals in sampleResume are therefore repeated in the path tables, and
 * changing one means changing both. The template test decodes JSON of its own instead, and the
 * interest test passes single values straight to interestValue.
 */
#include "view/resume_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/template.h"
#include "resume/decode.h"
#include "support/describe_value.h"
#include "support/kept_text.h"

namespace vitae {
namespace {

using engine::Value;

// A résumé with a distinct value in every field.
std::shared_ptr<const Resume> sampleResume() {
  // Created non-const so that the fields can be filled in below; the return converts it to a
  // pointer to const, so the tests share a document they cannot alter.
  auto r = std::make_shared<Resume>();
  // The braces fill members by position. Two neighbouring text members swapped in the struct would
  // still compile here, and it is the distinct strings that make the path table notice.
  r->Basics = {"name",
               "label",
               "picture",
               "email",
               "phone",
               "wire",
               "website",
               "linkedin",
               "summary",
               {"address", "postal", "city", "country", "region"},
               {{"net", "user", "purl"}}};
  // The two jobs differ on purpose where a reader could mix things up: Omit is true then false,
  // the end is "current" then a date, and the second has no highlights, which must read as an
  // empty list "[]" rather than as a missing field.
  r->Work = {{"co1", true, "loc1", "pos1", "2020-01-01", "current", "sum1",
              keptTexts({"h1", "h2"}), "ov1", keptTexts({"oh1"}), "url1"},
             {"co2",
              false,
              "loc2",
              "pos2",
              "2018-01-01",
              "2019-12-31",
              "sum2",
              {},
              "ov2",
              keptTexts({"oh2", "oh3"}),
              ""}};
  // Military entries share the Work record type, so they describe themselves as <Work> and answer
  // to the same field names.
  r->Military = {{"army",
                  false,
                  "base",
                  "private",
                  "1990-01-01",
                  "1991-01-01",
                  "msum",
                  keptTexts({"mh"}),
                  "",
                  {},
                  ""}};
  r->Additional = "additional";
  // The dates here have less precision than the others, a month and a bare year. They are expected
  // back as written, "2011-01" and "2012", with nothing filled in.
  r->Volunteer = {
      {"org", "vpos", "vurl", "2011-01", "2012", "vsum", keptTexts({"vh"})}};
  r->Achievements = {{"ach", "details"}};
  r->Education = {{"uni",
                   "area",
                   "BSc",
                   "2001-09-01",
                   "2004-06-30",
                   "4.0",
                   {Any("course")},
                   "eurl"}};
  r->Awards = {{"title", "2010-01-01", "awarder", "asum"}};
  r->Certificates = {{"cert", "2021-05-01", "curl", "issuer"}};
  r->Publications = {{"pub", "publisher", "2015-01-01", "pweb", "psum"}};
  // Keywords may hold mixed kinds. Text, a number, a boolean and an empty Any must come out as
  // ["kw", 2.5, true, null], so the empty one keeps its place in the list.
  r->Skills = {{"skill", "level", {Any("kw"), Any(2.5), Any(true), Any()}}};
  r->Languages = {{"lang", "fluent"}};
  // The object has neither a name nor keywords, so it stays a map and prints as {k: 1}; with
  // either key it would be turned into text, as InterestObjectsReadAsWords shows.
  r->Interests = {Any("chess"), Any(Any::Object{{"k", 1.0}})};
  r->Projects = {{"proj",
                  "pdesc",
                  keptTexts({"ph"}),
                  {Any("pk"), Any(3.0)},
                  "2019-02",
                  "2020",
                  "prurl",
                  keptTexts({"lead"}),
                  "entity",
                  "app"}};
  r->References = {{"ref", "rdate", "text"}};
  return r;
}

// Follows a dotted path of field names and list indexes ("Work.0.Company")
// from value; nullopt when a step finds nothing.
std::optional<Value> walk(Value value, std::string_view path) {
  // An empty path skips the loop and returns the starting value, which UnknownNamesGiveNothing
  // relies on for top-level names. "Work.0.Company" takes three rounds: field Work, element 0,
  // field Company. No step before a dot may be empty: it would pass the digit test below and make
  // stoul throw.
  while (!path.empty()) {
    std::size_t dot = path.find('.');
    std::string_view step = path.substr(0, dot);
    path = dot == std::string_view::npos ? "" : path.substr(dot + 1);
    // A step made of digits is taken as a list index and is never tried as a field name. The kind
    // is tested before the size, so asList is not reached for a value that is no list.
    if (step.find_first_not_of("0123456789") == std::string_view::npos) {
      std::size_t index = std::stoul(std::string(step));
      if (value.kind() != Value::Kind::List || index >= value.asList().size()) {
        return std::nullopt;
      }
      // The element is copied out first because overwriting value may release the list that the
      // element lives in.
      Value element = value.asList()[index];  // value owns the list
      value = element;
      continue;
    }
    // A value without such a field, a text included, gives an empty optional, which ends the walk;
    // "Additional.Length" depends on this.
    std::optional<Value> field = value.field(step);
    if (!field) return std::nullopt;
    value = *field;
  }
  return value;
}

TEST(ResumeViewTest, ReadsEveryFieldByName) {
  struct Case {
    std::string_view path;
    std::string_view want;
  };
  // In the expected strings a text is quoted, a record shows its type in angle brackets, and a
  // list shows its elements in square ones. Work answers to both Start and StartDate, and to End
  // and EndDate, with the same text.
  const Case cases[] = {
      {"Basics", "<Basics>"},
      {"Basics.Name", "\"name\""},
      {"Basics.Label", "\"label\""},
      {"Basics.Picture", "\"picture\""},
      {"Basics.Email", "\"email\""},
      {"Basics.Phone", "\"phone\""},
      {"Basics.Wire", "\"wire\""},
      {"Basics.Website", "\"website\""},
      {"Basics.LinkedIn", "\"linkedin\""},
      {"Basics.Summary", "\"summary\""},
      {"Basics.Location", "<Location>"},
      {"Basics.Location.Address", "\"address\""},
      {"Basics.Location.PostalCode", "\"postal\""},
      {"Basics.Location.City", "\"city\""},
      {"Basics.Location.CountryCode", "\"country\""},
      {"Basics.Location.Region", "\"region\""},
      {"Basics.Profiles", "[<Profile>]"},
      {"Basics.Profiles.0.Network", "\"net\""},
      {"Basics.Profiles.0.Username", "\"user\""},
      {"Basics.Profiles.0.Url", "\"purl\""},
      {"Work", "[<Work>, <Work>]"},
      {"Work.0.Company", "\"co1\""},
      {"Work.0.Omit", "true"},
      {"Work.1.Omit", "false"},
      {"Work.0.Location", "\"loc1\""},
      {"Work.0.Position", "\"pos1\""},
      {"Work.0.Start", "\"2020-01-01\""},
      {"Work.0.End", "\"current\""},
      {"Work.0.StartDate", "\"2020-01-01\""},
      {"Work.0.EndDate", "\"current\""},
      {"Work.1.StartDate", "\"2018-01-01\""},
      {"Work.1.EndDate", "\"2019-12-31\""},
      {"Work.0.Summary", "\"sum1\""},
      {"Work.0.Highlights", "[\"h1\", \"h2\"]"},
      {"Work.1.Highlights", "[]"},
      {"Work.0.Overview", "\"ov1\""},
      {"Work.1.OverviewHighlights", "[\"oh2\", \"oh3\"]"},
      {"Work.0.Url", "\"url1\""},
      {"Military", "[<Work>]"},
      {"Military.0.Company", "\"army\""},
      {"Military.0.Highlights", "[\"mh\"]"},
      {"Military.0.EndDate", "\"1991-01-01\""},
      {"Additional", "\"additional\""},
      {"Volunteer", "[<Volunteer>]"},
      {"Volunteer.0.Organization", "\"org\""},
      {"Volunteer.0.Position", "\"vpos\""},
      {"Volunteer.0.Url", "\"vurl\""},
      {"Volunteer.0.StartDate", "\"2011-01\""},
      {"Volunteer.0.EndDate", "\"2012\""},
      {"Volunteer.0.Summary", "\"vsum\""},
      {"Volunteer.0.Highlights", "[\"vh\"]"},
      {"Achievements", "[<Achievement>]"},
      {"Achievements.0.Name", "\"ach\""},
      {"Achievements.0.Details", "\"details\""},
      {"Education", "[<Education>]"},
      {"Education.0.Institution", "\"uni\""},
      {"Education.0.Area", "\"area\""},
      {"Education.0.StudyType", "\"BSc\""},
      {"Education.0.StartDate", "\"2001-09-01\""},
      {"Education.0.EndDate", "\"2004-06-30\""},
      {"Education.0.Gpa", "\"4.0\""},
      {"Education.0.Courses", "[\"course\"]"},
      {"Education.0.Url", "\"eurl\""},
      {"Awards", "[<Award>]"},
      {"Awards.0.Title", "\"title\""},
      {"Awards.0.Date", "\"2010-01-01\""},
      {"Awards.0.Awarder", "\"awarder\""},
      {"Awards.0.Summary", "\"asum\""},
      {"Publications", "[<Publication>]"},
      {"Certificates", "[<Certificate>]"},
      {"Certificates.0.Name", "\"cert\""},
      {"Certificates.0.Date", "\"2021-05-01\""},
      {"Certificates.0.Url", "\"curl\""},
      {"Certificates.0.Issuer", "\"issuer\""},
      {"Publications.0.Name", "\"pub\""},
      {"Publications.0.Publisher", "\"publisher\""},
      {"Publications.0.ReleaseDate", "\"2015-01-01\""},
      {"Publications.0.Website", "\"pweb\""},
      {"Publications.0.Summary", "\"psum\""},
      {"Skills", "[<Skill>]"},
      {"Skills.0.Name", "\"skill\""},
      {"Skills.0.Level", "\"level\""},
      {"Skills.0.Keywords", "[\"kw\", 2.5, true, null]"},
      {"Languages", "[<Language>]"},
      {"Languages.0.Language", "\"lang\""},
      {"Languages.0.Fluency", "\"fluent\""},
      {"Interests", "[\"chess\", {k: 1}]"},
      {"Projects", "[<Project>]"},
      {"Projects.0.Name", "\"proj\""},
      {"Projects.0.Description", "\"pdesc\""},
      {"Projects.0.Highlights", "[\"ph\"]"},
      {"Projects.0.Keywords", "[\"pk\", 3]"},
      {"Projects.0.StartDate", "\"2019-02\""},
      {"Projects.0.EndDate", "\"2020\""},
      {"Projects.0.Url", "\"prurl\""},
      {"Projects.0.Roles", "[\"lead\"]"},
      {"Projects.0.Entity", "\"entity\""},
      {"Projects.0.Type", "\"app\""},
      {"References", "[<Reference>]"},
      {"References.0.Name", "\"ref\""},
      {"References.0.Date", "\"rdate\""},
      {"References.0.Reference", "\"text\""},
  };
  Value resume = resumeValue(sampleResume());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<Value> value = walk(resume, c.path);
    // A missing path has to stop the test here, since the next line dereferences the optional. A
    // wrong text is merely recorded, and the remaining paths are still checked.
    ASSERT_TRUE(value);
    EXPECT_EQ(describeValue(*value), c.want);
  }
}

TEST(ResumeViewTest, UnknownNamesGiveNothing) {
  // Names are case-sensitive, so "basics" and "Basics.name" fail. The short names Start and End
  // belong to Work and must not appear on Education, and an empty name matches no field either.
  const std::string_view paths[] = {
      "Nope",
      "basics",
      "Basics.name",
      "Basics.City",
      "Work.0.startDate",
      "Work.0.Dates",
      "Education.0.Start",
      "Education.0.End",
      "Skills.0.Keywords.0.X",
      "Additional.Length",
      "",
  };
  Value resume = resumeValue(sampleResume());
  for (std::string_view path : paths) {
    SCOPED_TRACE(path);
    // Without a dot, rfind returns npos, and adding 1 wraps to 0, so the whole path becomes the
    // field name. "Skills.0.Keywords.0.X" splits into the field "X" and the parent
    // "Skills.0.Keywords.0", which is the text "kw".
    std::string_view field = path.substr(path.rfind('.') + 1);
    std::string_view parent = path.find('.') == std::string_view::npos
                                  ? ""
                                  : path.substr(0, path.rfind('.'));
    std::optional<Value> owner = walk(resume, parent);
    // The parent must be found, or a mistyped parent path would make the check below pass for the
    // wrong reason.
    ASSERT_TRUE(owner);
    EXPECT_FALSE(owner->field(field));
  }
}

TEST(ResumeViewTest, RecordsPointIntoTheDocument) {
  std::shared_ptr<const Resume> resume = sampleResume();
  Value value = resumeValue(resume);
  EXPECT_EQ(value.as<Resume>(), resume);
  EXPECT_EQ(value.recordType()->name, "Resume");

  // Index 1 is used because the address of a later element also shows that the right list entry
  // was picked. A path that finds nothing makes value() throw, which fails the test.
  Value work = walk(value, "Work.1").value();
  ASSERT_NE(work.as<Work>(), nullptr);
  // Comparing addresses, not contents, proves that the record was not copied out of the document.
  EXPECT_EQ(work.as<Work>().get(), &resume->Work[1]);
  // Asking for a type other than the record's own yields null, even for the Resume that contains
  // it.
  EXPECT_EQ(work.as<Education>(), nullptr);
  EXPECT_EQ(work.as<Resume>(), nullptr);

  Value military = walk(value, "Military.0").value();
  EXPECT_EQ(military.as<Work>().get(), &resume->Military[0]);
  Value location = walk(value, "Basics.Location").value();
  EXPECT_EQ(location.as<Location>().get(), &resume->Basics.Location);
  Value skill = walk(value, "Skills.0").value();
  EXPECT_EQ(skill.as<Skill>().get(), &resume->Skills[0]);
  EXPECT_EQ(Value("text").as<Work>(), nullptr);
}

TEST(ResumeViewTest, TextsPointIntoTheDocument) {
  std::shared_ptr<const Resume> resume = sampleResume();
  Value value = resumeValue(resume);
  struct Case {
    std::string_view path;
    std::string_view text;
  };
  // The views on the right refer to the document's own characters, so resume has to stay alive for
  // the whole test.
  const Case cases[] = {
      {"Basics.Name", resume->Basics.Name},
      {"Basics.Location.City", resume->Basics.Location.City},
      {"Work.1.Company", resume->Work[1].Company},
      {"Work.1.StartDate", resume->Work[1].Start},
      {"Work.0.Highlights.1", resume->Work[0].Highlights[1]},
      {"References.0.Reference", resume->References[0].Reference},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::optional<Value> got = walk(value, c.path);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->kind(), Value::Kind::Text);
    // An equal text in a copied buffer would pass the next check but fail this one.
    EXPECT_EQ(got->asText().data(), c.text.data());
    EXPECT_EQ(got->asText(), c.text);
  }
}

TEST(ResumeViewTest, TextValuesKeepTheDocumentAlive) {
  std::shared_ptr<const Resume> resume = sampleResume();
  std::weak_ptr<const Resume> watch = resume;
  // Moving the pointer in gives up the test's own hold. Once this statement ends, the text in
  // summary is what keeps the document alive; the weak pointer does not count.
  std::optional<Value> summary =
      walk(resumeValue(std::move(resume)), "Work.0.Summary");
  ASSERT_TRUE(summary);
  EXPECT_FALSE(watch.expired());
  // The copy must take its own share before summary is reset. Ownership then rests on copy alone,
  // until an empty Value replaces it and the document is freed.
  Value copy = *summary;
  summary.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(describeValue(copy), "\"sum1\"");
  copy = Value();
  EXPECT_TRUE(watch.expired());
}

TEST(ResumeViewTest, RecordValuesKeepTheDocumentAlive) {
  std::shared_ptr<const Resume> resume = sampleResume();
  std::weak_ptr<const Resume> watch = resume;
  std::optional<Value> location =
      walk(resumeValue(std::move(resume)), "Basics.Location");
  ASSERT_TRUE(location);
  EXPECT_FALSE(watch.expired());
  // The City value is a temporary that ends with this statement, so it no longer holds the
  // document when location is reset.
  EXPECT_EQ(describeValue(location->field("City").value()), "\"city\"");
  location.reset();
  EXPECT_TRUE(watch.expired());
}

TEST(ResumeViewTest, TemplatesReachDecodedFields) {
  Result<Resume> decoded = decodeResume(R"({
    "basics": {"name": "Ann", "location": {"city": "Rome"}},
    "work": [{"company": "c1", "startDate": "2020-01-01",
              "endDate": "current", "omit": true, "highlights": ["a", "b"]},
             {"company": "c2"}],
    "education": [{"startDate": "2001-09-01"}],
    "skills": [{"keywords": ["kw", 2.5, true]}],
    "interests": ["x", {"k": "v"}]})");
  ASSERT_TRUE(decoded) << decoded.error().message();
  // The function map is empty, yet len and index are expected to work. The index call takes the
  // second interest and then its key "k", giving "v".
  Result<engine::Template> tmpl = engine::Template::parse(
      "t",
      "{{.Basics.Name}}|{{.Basics.Location.City}}|"
      "{{range .Work}}{{.Company}} {{.StartDate}} {{.End}} {{.Omit}} "
      "{{len .Highlights}};{{end}}|"
      "{{range .Education}}{{.StartDate}}{{end}}|"
      "{{range .Skills}}{{range .Keywords}}{{.}},{{end}}{{end}}|"
      "{{index .Interests 1 \"k\"}}",
      std::make_shared<engine::FuncMap>());
  ASSERT_TRUE(tmpl) << tmpl.error().message();
  std::ostringstream out;
  // The decoded résumé is moved into shared ownership, so decoded must not be read after this.
  Status status = tmpl->execute(
      out, resumeValue(std::make_shared<const Resume>(std::move(*decoded))));
  ASSERT_TRUE(status) << status.error().message();
  // The second job has no dates, so its two empty fields leave three spaces in a row between "c2"
  // and "false". Its missing highlights count as 0.
  EXPECT_EQ(out.str(),
            "Ann|Rome|c1 2020-01-01 current true 2;c2   false 0;|"
            "2001-09-01|kw,2.5,true,|v");
}

TEST(ResumeViewTest, InterestObjectsReadAsWords) {
  auto keywords = [](std::initializer_list<Any> items) {
    return Any(Any::List(items));
  };
  struct Case {
    std::string_view name;
    Any interest;
    std::string_view want;
  };
  // Keywords are joined with ", " and go in parentheses after a name, or stand bare without one:
  // "a" and the number 2 give "a, 2". An empty keyword list must leave no empty parentheses. The
  // two keys are matched whatever their case, unlike record field names.
  const Case cases[] = {
      {"name and keywords",
       Any(Any::Object{{"name", "Wildlife"},
                       {"keywords", keywords({"Ferrets", "Unicorns"})}}),
       "\"Wildlife (Ferrets, Unicorns)\""},
      {"name only", Any(Any::Object{{"name", "Chess"}}), "\"Chess\""},
      {"empty keywords",
       Any(Any::Object{{"name", "Chess"}, {"keywords", keywords({})}}),
       "\"Chess\""},
      {"keywords only", Any(Any::Object{{"keywords", keywords({"a", 2})}}),
       "\"a, 2\""},
      {"keys in capitals",
       Any(Any::Object{{"Name", "Go"}, {"KEYWORDS", keywords({"x"})}}),
       "\"Go (x)\""},
      {"other object kept", Any(Any::Object{{"k", 1.0}}), "{k: 1}"},
      {"text kept", Any("chess"), "\"chess\""},
      {"number kept", Any(2.5), "2.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Quotes in the expected string mean that the object became a text; {k: 1} without them shows
    // a map passed through.
    EXPECT_EQ(describeValue(interestValue(c.interest)), c.want);
  }
}

}  // namespace
}  // namespace vitae
