/*
 * Feeds JSON and YAML résumés to the decoder and compares a printed dump of the result, or the
 * exact error message, with the text each row expects. Most tests are tables: rows of the shared
 * case type go through one checking helper, while tests that need notes on unused keys or YAML
 * input carry their own row type and loop. Three further tests look past the dump, at how long
 * texts live, how much room long lists take and how deep nesting may go. The dump leaves out empty
 * fields and false booleans, so an expected text lists just what was filled.
 */
#include "resume/decode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "resume_dump.h"
#include "support/json_oracle.h"
#include "support/kept_text.h"

namespace vitae {
namespace {

using namespace std::string_literals;

// One document and the single text that judges it. Set `ok` to false for a row that must fail;
// `want` is then read as the error message.
struct Case {
  std::string_view name;
  // Owns its bytes and knows its length, so rows can hold NUL bytes through the `s` literals; a
  // plain literal would end at the first one.
  std::string json;
  std::string want;  // the dump, or the error message
  bool ok = true;
};

// As a function of its own it contains the ASSERT checks: a fatal failure returns from here, and
// the caller's loop goes on to the next row.
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  Result<Resume> resume = decodeResume(c.json);
  if (c.ok) {
    ASSERT_TRUE(resume) << resume.error().message();
    EXPECT_EQ(dumpResume(*resume), c.want);
  } else {
    // If the document decodes although it should fail, the dump shows what was made of it.
    ASSERT_FALSE(resume) << dumpResume(*resume);
    EXPECT_EQ(resume.error().message(), c.want);
  }
}

// Gives a value to the fields of every section, so a key wired to the wrong field changes the
// dump. Date fields need readable texts, since decoding checks them: "2011-01", "2012" and
// "current" pass and are kept as written. The date of a reference is the exception: "rd" is no
// date and is still accepted, so that field is plain text. The keywords of a project mix a text
// and a number, as that list takes values of more than one kind.
TEST(DecodeTest, FillsEveryFieldFromItsKey) {
  const std::string json = R"({
    "basics": {"name": "n", "label": "l", "picture": "p", "email": "e",
      "phone": "ph", "wire": "w", "website": "ws", "linkedin": "li",
      "summary": "s",
      "profiles": [{"network": "x", "username": "u", "url": "pu"}],
      "location": {"address": "a", "postalCode": "pc", "city": "c",
        "countryCode": "cc", "region": "r"}},
    "work": [{"company": "co", "omit": true, "location": "lo",
      "position": "po", "startDate": "2020-01-01", "endDate": "current",
      "summary": "su", "highlights": ["h1", "h2"], "overview": "ov",
      "overviewHighlights": ["o1"], "url": "wu"}],
    "military": [{"company": "army", "startDate": "1990-01-01"}],
    "additional": "ad",
    "volunteer": [{"organization": "vo", "position": "vp", "url": "vu",
      "startDate": "2011-01", "endDate": "2012", "summary": "vs",
      "highlights": ["vh"]}],
    "achievements": [{"name": "an", "details": "ad"}],
    "education": [{"institution": "i", "area": "ar", "studyType": "st",
      "startDate": "2001-09-01", "endDate": "2004-06-30", "gpa": "4",
      "courses": ["c1"], "url": "eu"}],
    "awards": [{"title": "t", "date": "2010-01-01", "awarder": "aw",
      "summary": "as"}],
    "certificates": [{"name": "cn", "date": "2021-05-01", "url": "cu",
      "issuer": "ci"}],
    "publications": [{"name": "pn", "publisher": "pp",
      "releaseDate": "2015-01-01", "website": "pw", "summary": "ps"}],
    "skills": [{"name": "sn", "level": "sl", "keywords": ["k"]}],
    "languages": [{"language": "la", "fluency": "fl"}],
    "interests": ["in"],
    "projects": [{"name": "prn", "description": "prd", "highlights": ["ph"],
      "keywords": ["pk", 1], "startDate": "2019-02", "endDate": "2020",
      "url": "pru", "roles": ["pr"], "entity": "pe", "type": "pt"}],
    "references": [{"name": "rn", "date": "rd", "reference": "rr"}]
  })";
  // The dump follows an order of its own, not the document's: the location is printed before the
  // profiles although the document has it after them. A new field needs a key above and a line
  // here, at the place where the dump prints it.
  check({"every key", json,
         "basics.name = \"n\"\n"
         "basics.label = \"l\"\n"
         "basics.picture = \"p\"\n"
         "basics.email = \"e\"\n"
         "basics.phone = \"ph\"\n"
         "basics.wire = \"w\"\n"
         "basics.website = \"ws\"\n"
         "basics.linkedin = \"li\"\n"
         "basics.summary = \"s\"\n"
         "basics.location.address = \"a\"\n"
         "basics.location.postalCode = \"pc\"\n"
         "basics.location.city = \"c\"\n"
         "basics.location.countryCode = \"cc\"\n"
         "basics.location.region = \"r\"\n"
         "basics.profiles = 1 records\n"
         "basics.profiles[0].network = \"x\"\n"
         "basics.profiles[0].username = \"u\"\n"
         "basics.profiles[0].url = \"pu\"\n"
         "work = 1 records\n"
         "work[0].company = \"co\"\n"
         "work[0].omit = true\n"
         "work[0].location = \"lo\"\n"
         "work[0].position = \"po\"\n"
         "work[0].startDate = \"2020-01-01\"\n"
         "work[0].endDate = \"current\"\n"
         "work[0].summary = \"su\"\n"
         "work[0].highlights = [\"h1\", \"h2\"]\n"
         "work[0].overview = \"ov\"\n"
         "work[0].overviewHighlights = [\"o1\"]\n"
         "work[0].url = \"wu\"\n"
         "military = 1 records\n"
         "military[0].company = \"army\"\n"
         "military[0].startDate = \"1990-01-01\"\n"
         "additional = \"ad\"\n"
         "volunteer = 1 records\n"
         "volunteer[0].organization = \"vo\"\n"
         "volunteer[0].position = \"vp\"\n"
         "volunteer[0].url = \"vu\"\n"
         "volunteer[0].startDate = \"2011-01\"\n"
         "volunteer[0].endDate = \"2012\"\n"
         "volunteer[0].summary = \"vs\"\n"
         "volunteer[0].highlights = [\"vh\"]\n"
         "achievements = 1 records\n"
         "achievements[0].name = \"an\"\n"
         "achievements[0].details = \"ad\"\n"
         "education = 1 records\n"
         "education[0].institution = \"i\"\n"
         "education[0].area = \"ar\"\n"
         "education[0].studyType = \"st\"\n"
         "education[0].startDate = \"2001-09-01\"\n"
         "education[0].endDate = \"2004-06-30\"\n"
         "education[0].gpa = \"4\"\n"
         "education[0].courses = [\"c1\"]\n"
         "education[0].url = \"eu\"\n"
         "awards = 1 records\n"
         "awards[0].title = \"t\"\n"
         "awards[0].date = \"2010-01-01\"\n"
         "awards[0].awarder = \"aw\"\n"
         "awards[0].summary = \"as\"\n"
         "certificates = 1 records\n"
         "certificates[0].name = \"cn\"\n"
         "certificates[0].date = \"2021-05-01\"\n"
         "certificates[0].url = \"cu\"\n"
         "certificates[0].issuer = \"ci\"\n"
         "publications = 1 records\n"
         "publications[0].name = \"pn\"\n"
         "publications[0].publisher = \"pp\"\n"
         "publications[0].releaseDate = \"2015-01-01\"\n"
         "publications[0].website = \"pw\"\n"
         "publications[0].summary = \"ps\"\n"
         "skills = 1 records\n"
         "skills[0].name = \"sn\"\n"
         "skills[0].level = \"sl\"\n"
         "skills[0].keywords = [\"k\"]\n"
         "languages = 1 records\n"
         "languages[0].language = \"la\"\n"
         "languages[0].fluency = \"fl\"\n"
         "interests = [\"in\"]\n"
         "projects = 1 records\n"
         "projects[0].name = \"prn\"\n"
         "projects[0].description = \"prd\"\n"
         "projects[0].highlights = [\"ph\"]\n"
         "projects[0].keywords = [\"pk\", 1]\n"
         "projects[0].startDate = \"2019-02\"\n"
         "projects[0].endDate = \"2020\"\n"
         "projects[0].url = \"pru\"\n"
         "projects[0].roles = [\"pr\"]\n"
         "projects[0].entity = \"pe\"\n"
         "projects[0].type = \"pt\"\n"
         "references = 1 records\n"
         "references[0].name = \"rn\"\n"
         "references[0].date = \"rd\"\n"
         "references[0].reference = \"rr\"\n"});
}

// Rows that must decode. They fix the rules for unknown keys, letter case, null, repeated keys,
// mixed values and text repair, and a change to one of these rules should show up as a changed
// dump here.
TEST(DecodeTest, DecodesDocuments) {
  // A repeated list decodes into the elements already there and ends at the length of the last
  // one. In the row with three "work" keys, the second key cuts two records to one and sets
  // company "x", while position "p" survives from the first. The third meets highlights "h1", "h2"
  // with null, "n2", "n3": null keeps "h1", "n2" replaces "h2", "n3" is added. Numbers become
  // doubles, so 9007199254740993 turns into 9007199254740992 and 1e-400 into 0. Literals are split
  // after escapes such as \xff because a following "b" would be taken as another hex digit.
  const Case cases[] = {
      {"empty object", "{}", ""},
      {"top-level null", "null", ""},
      {"white space around", " \t\r\n{\"additional\": \"a\"}\n\n ",
       "additional = \"a\"\n"},
      {"empty lists and records",
       R"({"work": [], "basics": {}, "interests": []})", ""},
      {"unknown keys at every level",
       R"({"meta": {"version": 1}, "basics": {"nickname": [1, 2],
           "location": {"planet": "earth", "city": "Oslo"}},
           "work": [{"bonus": true, "company": "c"}], "start": "x"})",
       "basics.location.city = \"Oslo\"\n"
       "work = 1 records\n"
       "work[0].company = \"c\"\n"},
      {"capitals at every level",
       R"({"BASICS": {"NAME": "Ann", "Location": {"CITY": "Rome"}},
           "Work": [{"COMPANY": "c", "StartDate": "2020-01-01",
                     "OMIT": true, "HIGHLIGHTS": ["h"]}]})",
       "basics.name = \"Ann\"\n"
       "basics.location.city = \"Rome\"\n"
       "work = 1 records\n"
       "work[0].company = \"c\"\n"
       "work[0].omit = true\n"
       "work[0].startDate = \"2020-01-01\"\n"
       "work[0].highlights = [\"h\"]\n"},
      {"fold variants applied in document order",
       R"({"basics": {"NAME": "b", "name": "c", "nAmE": "e"}})",
       "basics.name = \"e\"\n"},
      {"exact key does not beat a later folded one",
       R"({"basics": {"name": "c", "NAME": "b"}})", "basics.name = \"b\"\n"},
      {"long s and Kelvin sign fold to s and k",
       R"({"basics": {"\u017fummary": "s", "lin\u212aedin": "k",
                      "n\u0131me": "dotless i is no i"}})",
       "basics.linkedin = \"k\"\n"
       "basics.summary = \"s\"\n"},
      {"JSON names, not field names",
       R"({"work": [{"Start": "2001", "End": "2002", "startdate": "2003"}]})",
       "work = 1 records\n"
       "work[0].startDate = \"2003\"\n"},
      {"null leaves texts, booleans and records as they were",
       R"({"basics": {"name": "a", "name": null, "location": {"city": "c"},
                      "location": null},
           "basics": null, "additional": null,
           "work": [{"omit": true, "omit": null}]})",
       "basics.name = \"a\"\n"
       "basics.location.city = \"c\"\n"
       "work = 1 records\n"
       "work[0].omit = true\n"},
      {"null empties a list",
       R"({"work": [{"company": "a"}], "work": null,
           "interests": ["x"], "interests": null,
           "skills": [{"keywords": [1]}], "skills": [{"keywords": null}]})",
       "skills = 1 records\n"},
      {"later duplicate wins",
       R"({"additional": "a", "additional": "b",
           "work": [{"omit": true, "omit": false}],
           "interests": [1, 2], "interests": ["x"]})",
       "work = 1 records\n"
       "additional = \"b\"\n"
       "interests = [\"x\"]\n"},
      {"duplicate records merge",
       R"({"basics": {"name": "a", "location": {"city": "c"}},
           "basics": {"label": "l", "location": {"region": "r"}}})",
       "basics.name = \"a\"\n"
       "basics.label = \"l\"\n"
       "basics.location.city = \"c\"\n"
       "basics.location.region = \"r\"\n"},
      {"duplicate lists decode into the elements there",
       R"({"work": [{"company": "a", "position": "p"}, {"company": "b"}],
           "work": [{"company": "x", "highlights": ["h1", "h2"]}],
           "work": [{"highlights": [null, "n2", "n3"]}]})",
       "work = 1 records\n"
       "work[0].company = \"x\"\n"
       "work[0].position = \"p\"\n"
       "work[0].highlights = [\"h1\", \"n2\", \"n3\"]\n"},
      {"null elements are empty",
       R"({"work": [{"highlights": ["a", null, "b"]}],
           "military": [null, {"company": "m"}]})",
       "work = 1 records\n"
       "work[0].highlights = [\"a\", \"\", \"b\"]\n"
       "military = 2 records\n"
       "military[1].company = \"m\"\n"},
      {"mixed keywords keep their kinds",
       R"({"skills": [{"name": "C++",
           "keywords": ["text", 3, 2.5, true, false, null,
                        [1, "x", []], {"k": 1, "k": 2, "a": {}}]}]})",
       "skills = 1 records\n"
       "skills[0].name = \"C++\"\n"
       "skills[0].keywords = [\"text\", 3, 2.5, true, false, null, "
       "[1, \"x\", []], {a: {}, k: 2}]\n"},
      {"numbers as doubles",
       R"({"interests": [0, -0, -0.0, 1E2, 1e-400, 1.5e+3, -7,
           123456789012345678901234567890, 9007199254740993,
           18446744073709551615, 0.1]})",
       "interests = [0, -0, -0, 100, 0, 1500, -7, 1.2345678901234568e+29, "
       "9007199254740992, 18446744073709551616, 0.1]\n"},
      {"escapes decoded",
       R"({"additional": "\u00e9\n\"\\\/\t\b\f\r\ud83d\ude00",
           "interests": ["\u0041\u00DF"]})",
       "additional = \"\u00e9\n\"\\/\t\b\f\r\U0001F600\"\n"
       "interests = [\"A\u00df\"]\n"},
      {"unpaired surrogate escapes become U+FFFD",
       R"({"interests": ["\ud800x", "\udc00", "\ud800\ud800\udc00",
                         "\uDBFF\u0041", "\\ud800"]})",
       "interests = [\"\uFFFDx\", \"\uFFFD\", \"\uFFFD\U00010000\", "
       "\"\uFFFDA\", \"\\ud800\"]\n"},
      {"invalid UTF-8 becomes U+FFFD byte by byte",
       "{\"additional\": \"a\xff"
       "b\xe2\x82"
       "c\xc0\xaf"
       "d\xed\xa0\x80"
       "e\xf4\x90\x80\x80\", \"na\xffme\": \"ignored\"}",
       "additional = \"a\uFFFD"
       "b\uFFFD\uFFFD"
       "c\uFFFD\uFFFD"
       "d\uFFFD\uFFFD\uFFFD"
       "e\uFFFD\uFFFD\uFFFD\uFFFD\"\n"},
      {"valid UTF-8 kept",
       "{\"basics\": {\"name\": \"Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80\"}}",
       "basics.name = \"Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80\"\n"},
  };
  // Each row decodes into a new résumé, so nothing carries over and the order of rows does not
  // matter.
  for (const Case& c : cases) check(c);
}

// The JSON Resume spellings fill Vitae's fields; Vitae's own key wins
// wherever it stands in the object, and a null own key counts as absent.
TEST(DecodeTest, JsonResumeSpellingsFillFields) {
  // An alias fills a field when the field's own key is absent or null, whichever comes first. The
  // same word can work in opposite directions: "url" is an alias for the website in basics and
  // publications, while "website" is an alias for the url in work, volunteer and projects. A
  // missing linkedin key is filled from the profile whose network is LinkedIn in whatever letter
  // case: its url if it has one, otherwise a text built from the username, so "ann" gives
  // "linkedin.com/in/ann". The last row fails, and its path names the alias as the key at fault,
  // not company.
  const Case cases[] = {
      {"every alias alone",
       R"({"basics": {"url": "https://a.example", "image": "me.png"},
           "work": [{"name": "Acme", "description": "Makes anvils"}],
           "military": [{"name": "Navy"}],
           "education": [{"score": "3.9"}],
           "publications": [{"url": "https://p.example"}]})",
       "basics.picture = \"me.png\"\n"
       "basics.website = \"https://a.example\"\n"
       "work = 1 records\n"
       "work[0].company = \"Acme\"\n"
       "work[0].overview = \"Makes anvils\"\n"
       "military = 1 records\n"
       "military[0].company = \"Navy\"\n"
       "education = 1 records\n"
       "education[0].gpa = \"3.9\"\n"
       "publications = 1 records\n"
       "publications[0].website = \"https://p.example\"\n"},
      {"own key before the alias wins",
       R"({"work": [{"company": "Own", "name": "Alias",
                     "overview": "O", "description": "D"}]})",
       "work = 1 records\n"
       "work[0].company = \"Own\"\n"
       "work[0].overview = \"O\"\n"},
      {"own key after the alias wins",
       R"({"basics": {"url": "alias", "website": "own", "IMAGE": "i",
                      "picture": "p"},
           "education": [{"score": "1", "gpa": "2"}]})",
       "basics.picture = \"p\"\n"
       "basics.website = \"own\"\n"
       "education = 1 records\n"
       "education[0].gpa = \"2\"\n"},
      {"a null own key counts as absent",
       R"({"work": [{"company": null, "name": "Acme"},
                    {"name": "Initech", "company": null}]})",
       "work = 2 records\n"
       "work[0].company = \"Acme\"\n"
       "work[1].company = \"Initech\"\n"},
      {"aliases ignore letter case",
       R"({"work": [{"NAME": "Acme", "Description": "d"}]})",
       "work = 1 records\n"
       "work[0].company = \"Acme\"\n"
       "work[0].overview = \"d\"\n"},
      {"LinkedIn profile url fills linkedin",
       R"({"basics": {"profiles": [
           {"network": "Twitter", "url": "https://t.example/ann"},
           {"network": "LINKEDIN", "username": "ann",
            "url": "https://www.linkedin.com/in/ann"}]}})",
       "basics.linkedin = \"https://www.linkedin.com/in/ann\"\n"
       "basics.profiles = 2 records\n"
       "basics.profiles[0].network = \"Twitter\"\n"
       "basics.profiles[0].url = \"https://t.example/ann\"\n"
       "basics.profiles[1].network = \"LINKEDIN\"\n"
       "basics.profiles[1].username = \"ann\"\n"
       "basics.profiles[1].url = \"https://www.linkedin.com/in/ann\"\n"},
      {"LinkedIn profile username without url",
       R"({"basics": {"profiles": [{"network": "linkedin",
                                    "username": "ann"}]}})",
       "basics.linkedin = \"linkedin.com/in/ann\"\n"
       "basics.profiles = 1 records\n"
       "basics.profiles[0].network = \"linkedin\"\n"
       "basics.profiles[0].username = \"ann\"\n"},
      {"linkedin key wins over the profile",
       R"({"basics": {"profiles": [{"network": "LinkedIn", "url": "p"}],
                      "linkedin": "own"}})",
       "basics.linkedin = \"own\"\n"
       "basics.profiles = 1 records\n"
       "basics.profiles[0].network = \"LinkedIn\"\n"
       "basics.profiles[0].url = \"p\"\n"},
      {"earlier spellings of the schema",
       R"({"work": [{"name": "Acme", "website": "https://acme.example"}],
           "volunteer": [{"name": "CoderDojo", "website": "https://c.example"}],
           "projects": [{"name": "Miss", "website": "https://m.example"}]})",
       "work = 1 records\n"
       "work[0].company = \"Acme\"\n"
       "work[0].url = \"https://acme.example\"\n"
       "volunteer = 1 records\n"
       "volunteer[0].organization = \"CoderDojo\"\n"
       "volunteer[0].url = \"https://c.example\"\n"
       "projects = 1 records\n"
       "projects[0].name = \"Miss\"\n"
       "projects[0].url = \"https://m.example\"\n"},
      {"current keys win over earlier spellings, before or after",
       R"({"work": [{"website": "old", "url": "new"}],
           "volunteer": [{"organization": "Own", "name": "Old",
                          "url": "new", "website": "old"}],
           "projects": [{"website": "old", "URL": "new"}]})",
       "work = 1 records\n"
       "work[0].url = \"new\"\n"
       "volunteer = 1 records\n"
       "volunteer[0].organization = \"Own\"\n"
       "volunteer[0].url = \"new\"\n"
       "projects = 1 records\n"
       "projects[0].url = \"new\"\n"},
      {"alias of the wrong kind fails under its own key",
       R"({"work": [{"name": 7}]})",
       "cannot decode number into text field work[0].name", false},
  };
  // Goes through the same helper as the plain rows, so the one failing row can stand among those
  // that decode.
  for (const Case& c : cases) check(c);
}

// Fixes the error texts and the order in which errors win. Whatever makes the document unreadable,
// be it bad syntax, an overflowing number or a NUL byte, beats a value of the wrong kind or a bad
// date found earlier; among errors of kind, the first in the document is reported.
TEST(DecodeTest, ReportsWhatFailedAndWhere) {
  // Columns count bytes of the original input from 1. In the row with two \xff bytes the extra
  // brace is byte 12; counted after repair, with three bytes for each U+FFFD, it would be 16. A
  // column can also point past the end: the unfinished object of 24 bytes fails at column 25.
  // Paths use the field's JSON name, so "OMIT" is reported as work[1].omit, with elements counted
  // from 0. Control characters from the input appear as <U+001B> and the like, so a message cannot
  // drive a terminal. Values under unknown keys are still read, hence the overflow under "meta".
  const Case cases[] = {
      {"empty input", "",
       "parse error at line 1, column 1: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal",
       false},
      {"white space only", " \n\t ",
       "parse error at line 2, column 3: syntax error while parsing value - "
       "unexpected end of input; expected '[', '{', or a literal",
       false},
      {"trailing garbage", "{\"additional\": \"a\"} x",
       "parse error at line 1, column 21: syntax error while parsing value - "
       "invalid literal; last read: '\"a\"} x'; expected end of input",
       false},
      {"second value", "{}\n{}",
       "parse error at line 2, column 1: syntax error while parsing value - "
       "unexpected '{'; expected end of input",
       false},
      {"unterminated object", "{\"basics\": {\"name\": \"a\"}",
       "parse error at line 1, column 25: syntax error while parsing object - "
       "unexpected end of input; expected '}'",
       false},
      {"byte order mark", "\xEF\xBB\xBF{}",
       "parse error at line 1, column 1: unexpected byte order mark", false},
      {"NUL after the value", "{}\n \0"s,
       "parse error at line 2, column 2: unexpected NUL byte", false},
      {"NUL in a text", "{\"additional\": \"a\0\"}"s,
       "parse error at line 1, column 18: unexpected NUL byte", false},
      {"number overflow", "{\"interests\": [1, 1e400]}",
       "parse error at line 1, column 19: number overflow parsing '1e400'",
       false},
      {"number overflow under an unknown key", "{\"meta\": -1e400}",
       "parse error at line 1, column 10: number overflow parsing '-1e400'",
       false},
      {"raw control character", "{\"additional\": \"a\tb\"}",
       "parse error at line 1, column 18: syntax error while parsing value - "
       "invalid string: control character U+0009 (HT) must be escaped to "
       "\\u0009 or \\t; last read: '\"a<U+0009>'",
       false},
      {"terminal escape in the message",
       "\x1b[2J\xc2\x9b"
       "31m",
       "parse error at line 1, column 1: syntax error while parsing value - "
       "invalid literal; last read: '<U+001B>'",
       false},
      {"C1 control in the message",
       "{\"a\": \"\xc2\x9b"
       "1m\" x",
       "parse error at line 1, column 14: syntax error while parsing object - "
       "invalid literal; last read: '\"<U+009B>1m\" x'; expected '}'",
       false},
      {"columns count the original bytes", "{\"a\": \"\xff\xff\"}}",
       "parse error at line 1, column 12: syntax error while parsing value - "
       "unexpected '}'; expected end of input",
       false},
      {"invalid byte at the start", "\xff{}",
       "parse error at line 1, column 1: syntax error while parsing value - "
       "invalid literal; last read: '\uFFFD'",
       false},
      {"invalid byte outside a text", "{\"a\": \xff}",
       "parse error at line 1, column 7: syntax error while parsing value - "
       "invalid literal; last read: '\"a\": \uFFFD'",
       false},
      {"syntax error beats an earlier kind error",
       "{\"additional\": 1, \"x\": tru}",
       "parse error at line 1, column 27: syntax error while parsing value - "
       "invalid literal; last read: '\"x\": tru}'",
       false},
      {"an unfinished document beats an earlier date error",
       R"({"work": [{"endDate": "2024-09-31"}])",
       "parse error at line 1, column 37: syntax error while parsing object - "
       "unexpected end of input; expected '}'",
       false},
      {"number overflow beats an earlier kind error",
       R"({"additional": 1, "interests": [1e400]})",
       "parse error at line 1, column 33: number overflow parsing '1e400'",
       false},
      {"a NUL byte beats an earlier kind error", "{\"additional\": 1}\n\0"s,
       "parse error at line 2, column 1: unexpected NUL byte", false},
      {"top-level list", "[]", "cannot decode list into top-level object",
       false},
      {"top-level text", "\"resume\"",
       "cannot decode text into top-level object", false},
      {"top-level number", "1", "cannot decode number into top-level object",
       false},
      {"top-level boolean", "true",
       "cannot decode boolean into top-level object", false},
      {"omit as a text", R"({"work": [{"omit": "true"}]})",
       "cannot decode text into boolean field work[0].omit", false},
      {"path uses JSON names whatever the spelling",
       R"({"WORK": [{}, {"OMIT": 1}]})",
       "cannot decode number into boolean field work[1].omit", false},
      {"number as a text", R"({"basics": {"name": 5}})",
       "cannot decode number into text field basics.name", false},
      {"boolean as a text", R"({"basics": {"location": {"city": false}}})",
       "cannot decode boolean into text field basics.location.city", false},
      {"text as a record", R"({"basics": {"location": "Paris"}})",
       "cannot decode text into object field basics.location", false},
      {"list as a record", R"({"basics": []})",
       "cannot decode list into object field basics", false},
      {"object as a list", R"({"work": {}})",
       "cannot decode object into list field work", false},
      {"text as a list of any", R"({"skills": [{"keywords": "a, b"}]})",
       "cannot decode text into list field skills[0].keywords", false},
      {"text as a list element record", R"({"education": [{}, "x"]})",
       "cannot decode text into object element education[1]", false},
      {"number as a list element text",
       R"({"work": [{"highlights": ["a", 2]}]})",
       "cannot decode number into text element work[0].highlights[1]", false},
      {"first kind error reported",
       R"({"references": [{"name": []}], "additional": 1})",
       "cannot decode list into text field references[0].name", false},
      {"impossible day", R"({"work": [{}, {"endDate": "2024-09-31"}]})",
       "work[1].endDate: 2024-09-31: day out of range", false},
      {"words for a date", R"({"education": [{"startDate": "March 2020"}]})",
       "education[0].startDate: March 2020: wrong form; write YYYY-MM-DD, "
       "YYYY-MM, YYYY or present",
       false},
      {"every date field is checked",
       R"({"publications": [{"releaseDate": "2015-00"}]})",
       "publications[0].releaseDate: 2015-00: month out of range", false},
      {"date checked under its own key when spelt otherwise",
       R"({"CERTIFICATES": [{"Date": "2021-02-29"}]})",
       "certificates[0].date: 2021-02-29: day out of range", false},
      {"control characters in a date are shown, not sent",
       "{\"awards\": [{\"date\": \"20\\u001b[2J\"}]}",
       "awards[0].date: 20<U+001B>[2J: wrong form; write YYYY-MM-DD, "
       "YYYY-MM, YYYY or present",
       false},
      {"blank around a date", R"({"volunteer": [{"endDate": " present"}]})",
       "volunteer[0].endDate:  present: wrong form; write YYYY-MM-DD, "
       "YYYY-MM, YYYY or present",
       false},
      {"kind error even when a later duplicate fits",
       R"({"additional": 1, "additional": "a"})",
       "cannot decode number into text field additional", false},
  };
  // Each of these rows sets `ok` to false, so the helper compares messages throughout.
  for (const Case& c : cases) check(c);
}

// A résumé's texts view the document it keeps, or texts it keeps beside it
// (decoded escapes, repaired bytes, made texts), on both roads; a copy
// shares them and outlives the original.
TEST(DecodeTest, TextsLiveAsLongAsTheResume) {
  // One text for each way of keeping it: the name has escapes to decode, the summary a byte to
  // repair, the label can be used as it stands, and the profile has a username but no url, so a
  // LinkedIn address must be made up. The pieces are split around "\xff" because a raw literal
  // would not turn the escape into a byte.
  const std::string json =
      R"({"basics": {"name": "Ann \u00c9 \"A\"", "label": "C# dev",)"
      R"( "summary": "bad )"
      "\xff"
      R"( byte", "profiles": [{"network":)"
      R"( "LinkedIn", "username": "ann"}]}, "work": [{"company": "José",)"
      R"( "highlights": ["one", "two\n"]}]})";
  using Decoder = Result<Resume> (*)(std::string, std::vector<UnknownKey>*);
  // Both decoders behind one signature, so the same checks run on each. The lambdas capture
  // nothing, which is what lets them convert to plain function pointers.
  Decoder roads[] = {
      [](std::string text, std::vector<UnknownKey>* unknown) {
        return decodeResume(std::move(text), unknown);
      },
      [](std::string text, std::vector<UnknownKey>* unknown) {
        // The tree has to be read before the text is moved into the decoder below, since the
        // string's content cannot be relied on after the move.
        Result<JsonNode> tree = readJsonByOracle(text);
        // Wrapped explicitly because the lambda's return type is deduced, and both return
        // statements must then have the same type.
        if (!tree) return Result<Resume>(tree.error());
        return decodeResumeTree(*tree, std::move(text), unknown);
      },
  };
  for (Decoder decode : roads) {
    // Declared outside the inner block so that it outlives the decoded original.
    Resume kept;
    {
      Result<Resume> decoded = decode(json, nullptr);
      ASSERT_TRUE(decoded) << decoded.error().message();
      // A copy, not a move: the original is destroyed at the closing brace, and the views checked
      // below stay valid only if the copy shares ownership of the texts.
      kept = *decoded;
    }
    EXPECT_EQ(kept.Basics.Name, "Ann \u00c9 \"A\"");
    EXPECT_EQ(kept.Basics.Label, "C# dev");
    EXPECT_EQ(kept.Basics.Summary, "bad \uFFFD byte");
    // Stands nowhere in the document, so it must live among the texts kept beside it.
    EXPECT_EQ(kept.Basics.LinkedIn, "linkedin.com/in/ann");
    EXPECT_EQ(kept.Work.at(0).Company, "Jos\u00e9");
    EXPECT_EQ(textsOf(kept.Work.at(0).Highlights),
              (std::vector<std::string_view>{"one", "two\n"}));
    ASSERT_NE(kept.texts, nullptr);
    // The document is kept byte for byte, with the escapes and the invalid byte still in it;
    // repaired and decoded texts do not alter it.
    EXPECT_EQ(kept.texts->document(), json);
  }
  // The stream views what it need not decode.
  Result<Resume> streamed = decodeResume(json);
  // Needed before the result is looked into; the message is left out because the same document has
  // already decoded in the loop above.
  ASSERT_TRUE(streamed);
  std::string_view document = streamed->texts->document();
  // The label holds no escape and no invalid byte, so its view must point into the kept document.
  // A copy of the text would compare equal and go unnoticed, hence the test on addresses.
  const char* label = streamed->Basics.Label.data();
  EXPECT_TRUE(label >= document.data() &&
              label < document.data() + document.size());
}

// A long list of records is made room for once, from the length of its
// first elements, but never with more bytes than the document has left.
TEST(DecodeTest, MakesRoomForLongListsWithinTheDocumentsSize) {
  // Sixteen tiny records mislead a guess based on the first elements: at four bytes each,
  // separator included, they suggest a far longer list than the one that follows, whose fifty
  // records take about 20,000 bytes each.
  std::string json = R"({"work": [)";
  for (int i = 0; i < 16; ++i) json += "{}, ";
  for (int i = 0; i < 50; ++i) {
    json += R"({"company": ")" + std::string(20000, 'a') + R"("}, )";
  }
  json += "{}]}";
  // Taken before the move below, after which the string no longer tells the document's length.
  const std::size_t size = json.size();
  Result<Resume> resume = decodeResume(std::move(json));
  ASSERT_TRUE(resume) << resume.error().message();
  // Sixteen empty records, fifty long ones and the closing empty one, which is there so that the
  // list does not end in a comma.
  EXPECT_EQ(resume->Work.size(), 67u);
  // Without the bound, the sixteen empty records would have had room made
  // for about 210,000 more.
  EXPECT_LE(resume->Work.capacity() * sizeof(Work), size + 16 * sizeof(Work));

  // The opposite case: a thousand records of equal length, where the first elements predict the
  // rest well and the room made should come close to the need.
  std::string even = R"({"work": [)";
  for (int i = 0; i < 1000; ++i) even += R"({"company": "Acme"}, )";
  even += "{}]}";
  // Replaces the first résumé; its capacity has been checked by now.
  resume = decodeResume(std::move(even));
  ASSERT_TRUE(resume);
  // The thousand equal records and the empty one at the end.
  EXPECT_EQ(resume->Work.size(), 1001u);
  // Grown once, to about the length: no doubling.
  EXPECT_LT(resume->Work.capacity(), 1200u);
}

// Checks the limit from both sides, with a document at the greatest depth and one a single level
// deeper.
TEST(DecodeTest, LimitsNesting) {
  // The object counts as the first level, so a depth of 1000 takes 999 pairs of brackets, the
  // outermost being the interests list itself. A depth below 1 must not be asked for, as the
  // subtraction would wrap round.
  auto nested = [](std::size_t depth) {
    return "{\"interests\": " + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  Result<Resume> deepest = decodeResume(nested(1000));
  ASSERT_TRUE(deepest) << deepest.error().message();
  // Points into the decoded résumé, which stays alive for the whole walk.
  const Any* value = &deepest->Interests.at(0);
  std::size_t depth = 3;  // the object, the interests list, its element
  // The innermost list is empty and ends the walk. Starting at 3, it takes 997 steps to reach
  // 1000, so a level dropped or flattened in decoding would show in the count.
  while (!value->asList().empty()) {
    value = &value->asList()[0];
    ++depth;
  }
  EXPECT_EQ(depth, 1000u);

  // The key and its punctuation take 14 bytes, so the bracket at column 1014 is the thousandth.
  // With the object that makes level 1001, and the error points at exactly the bracket that goes
  // too deep.
  Result<Resume> too_deep = decodeResume(nested(1001));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message(),
            "parse error at line 1, column 1014: exceeded maximum nesting "
            "depth of 1000");
}

// Keys that fill nothing are reported with their place and, where one is
// close, the key they were likely meant as.
TEST(DecodeTest, ReportsKeysThatFillNothing) {
  // `want` lists the expected notes in document order, and an empty list means that nothing may be
  // noted. These documents all decode, as an unknown key is no error.
  struct Case {
    std::string_view name;
    std::string json;
    std::vector<std::string> want;  // "path" or "path -> suggestion"
  };
  // Two swapped letters count as one edit, so "nmae" suggests name; so does a missing letter, as
  // in "phon", or an extra one, as in "positions". A suggestion can be an alias: "ur" leads to
  // url, not to website. Words for a section that are spelt quite differently, such as "hobbies",
  // have suggestions as well. "$schema" and "meta" fill nothing but are not noted, nor is what
  // lies inside "META". The path says where the key stands, so "planet" is reported under
  // basics.location.
  const Case cases[] = {
      {"known keys are not reported",
       R"({"$schema": "x", "META": {"a": 1}, "basics": {"url": "u"}})",
       {}},
      {"one edit from a field",
       R"({"basics": {"nmae": "a", "emial": "e", "phon": "p", "lable": "l"},
           "skill": [], "work": [{"compnay": "c", "positions": "p"}]})",
       {"basics.nmae -> name", "basics.emial -> email", "basics.phon -> phone",
        "basics.lable -> label", "skill -> skills",
        "work[0].compnay -> company", "work[0].positions -> position"}},
      {"earlier spellings fill fields and are not reported",
       R"({"work": [{"website": "w"}], "volunteer": [{"name": "n",
           "website": "w"}], "projects": [{"Website": "w"}]})",
       {}},
      {"one edit from an alias",
       R"({"basics": {"ur": "u"}, "education": [{"scor": "3"}]})",
       {"basics.ur -> url", "education[0].scor -> score"}},
      {"other names for a section",
       R"({"experience": [], "Certifications": [], "hobbies": []})",
       {"experience -> work", "Certifications -> certificates",
        "hobbies -> interests"}},
      {"nothing close",
       R"({"nickname": "n", "basics": {"location": {"planet": "earth"}},
           "projects": [{"name": "p", "team": []}]})",
       {"nickname", "basics.location.planet", "projects[0].team"}},
      {"control characters in a key are shown, not sent",
       "{\"a\\u001bb\": 1}",
       {"a<U+001B>b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh list for each row, so notes from one document cannot show up in the next.
    std::vector<UnknownKey> unknown;
    Result<Resume> resume = decodeResume(c.json, &unknown);
    ASSERT_TRUE(resume) << resume.error().message();
    std::vector<std::string> got;
    for (const UnknownKey& key : unknown) {
      // Joins a note into one text in the form used by `want`; without a suggestion the arrow is
      // left out, as for "nickname".
      got.push_back(key.suggestion.empty()
                        ? key.path
                        : key.path + " -> " + key.suggestion);
    }
    // Compares order as well as content, so notes that come out sorted or grouped would fail.
    EXPECT_EQ(got, c.want);
  }
}

// A résumé in YAML decodes under the same rules, with its bare scalars
// read as their writer meant them where a field says what it wants.
TEST(DecodeTest, DecodesYamlAsItsWriterMeantIt) {
  // Like the shared case type, but kept apart because its text goes to the YAML decoder.
  struct YamlCase {
    std::string_view name;
    std::string yaml;
    std::string want;  // the dump, or the error message
    bool ok = true;
  };
  // The wanted field decides what a bare scalar means. A text field keeps it as written, so 1.10
  // and 007 lose no digit and "no" stays a word; the boolean field omit takes yes and Off; a mixed
  // list makes 2019 a number but leaves yes and 1.10 as texts. Quotes settle the kind: "yes" in
  // quotes is a text and fails for omit. Errors found in fields add the place of the value, not of
  // its key: in the omit row four spaces, the key, its colon and a blank put the quote at column
  // 11. The four omit records print two lines, since false is not dumped.
  const YamlCase cases[] = {
      {"bare scalars where texts are wanted",
       "basics:\n"
       "  name: Ann\n"
       "  phone: 0123 456\n"
       "  wire: 5551234\n"
       "  label: true\n"
       "  summary: no\n"
       "work:\n"
       "  - name: Acme\n"
       "    startDate: 2019-05\n"
       "    endDate: 2020\n"
       "    highlights: [yes, on, 1.10, 007]\n",
       "basics.name = \"Ann\"\n"
       "basics.label = \"true\"\n"
       "basics.phone = \"0123 456\"\n"
       "basics.wire = \"5551234\"\n"
       "basics.summary = \"no\"\n"
       "work = 1 records\n"
       "work[0].company = \"Acme\"\n"
       "work[0].startDate = \"2019-05\"\n"
       "work[0].endDate = \"2020\"\n"
       "work[0].highlights = [\"yes\", \"on\", \"1.10\", \"007\"]\n"},
      {"booleans, older words included",
       "work: [{omit: yes}, {omit: Off}, {omit: TRUE}, {omit: false}]\n",
       "work = 4 records\n"
       "work[0].omit = true\n"
       "work[2].omit = true\n"},
      {"lists of any keep the kind a scalar has alone",
       "skills:\n  - keywords: [C++, 2019, 2.5, true, ~, yes, 1.10, \"3\"]\n",
       "skills = 1 records\n"
       "skills[0].keywords = [\"C++\", 2019, 2.5, true, null, \"yes\", "
       "\"1.10\", \"3\"]\n"},
      {"nulls leave fields empty",
       "basics: {name: ~, label: null, email: }\nwork: ~\n", ""},
      {"a document of null is an empty résumé", "~\n", ""},
      {"aliases and anchors",
       "basics: {name: Ann, url: &site https://ann.example}\n"
       "projects: [{name: Site, website: *site}]\n",
       "basics.name = \"Ann\"\n"
       "basics.website = \"https://ann.example\"\n"
       "projects = 1 records\n"
       "projects[0].name = \"Site\"\n"
       "projects[0].url = \"https://ann.example\"\n"},
      {"a quoted word is a text, not a boolean",
       "work:\n  - name: Acme\n    omit: \"yes\"\n",
       "cannot decode text into boolean field work[0].omit at line 3, "
       "column 11",
       false},
      {"a list for a text", "basics:\n  name:\n    - Ann\n",
       "cannot decode list into text field basics.name at line 3, column 5",
       false},
      {"a mapping for a list", "work:\n  name: Acme\n",
       "cannot decode object into list field work at line 2, column 3", false},
      {"a date that cannot be", "education:\n  - endDate: 2024-02-30\n",
       "education[0].endDate: 2024-02-30: day out of range at line 2, "
       "column 14",
       false},
      {"a top-level list", "- a\n- b\n",
       "cannot decode list into top-level object at line 1, column 1", false},
      {"a syntax error", "basics:\n  name: Ann\n  - x\n",
       "parse error at line 3, column 3: did not find expected key", false},
  };
  // The checks stand in the test body here, so a fatal failure ends the test and the remaining
  // rows are not tried.
  for (const YamlCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Called without a list for unknown keys, as this test looks at values and errors alone; the
    // next one covers the notes.
    Result<Resume> resume = decodeYamlResume(c.yaml);
    if (c.ok) {
      ASSERT_TRUE(resume) << resume.error().message();
      EXPECT_EQ(dumpResume(*resume), c.want);
    } else {
      // Prints the dump if a document that should fail is accepted.
      ASSERT_FALSE(resume) << dumpResume(*resume);
      EXPECT_EQ(resume.error().message(), c.want);
    }
  }
}

// The rules for notes hold for YAML too: "meta" is passed over, "website" fills the url of a work
// record as an alias, and the two misspelt keys are left to report.
TEST(DecodeTest, NotesYamlKeysThatFillNothing) {
  std::vector<UnknownKey> unknown;
  Result<Resume> resume = decodeYamlResume(
      "meta: {version: 1}\nbasics: {nmae: Ann}\nwork: [{compnay: Acme, "
      "website: w}]\n",
      &unknown);
  ASSERT_TRUE(resume) << resume.error().message();
  std::vector<std::string> got;
  for (const UnknownKey& key : unknown) {
    // Adds the arrow without a test for an empty suggestion, as both expected notes have one; an
    // unexpected note without one would still make the lists differ.
    got.push_back(key.path + " -> " + key.suggestion);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"basics.nmae -> name",
                                           "work[0].compnay -> company"}));
}

// The format follows from the name alone; no file with these names has to exist.
TEST(DecodeTest, ChoosesTheFormatByTheFileName) {
  struct Case {
    std::string_view name;
    InputFormat want;
  };
  // The last extension counts, in whatever letter case, so ".yml.json" is JSON. JSON is also the
  // answer for a name without an extension, and "yaml" with no dot before it is such a name.
  const Case cases[] = {
      {"cv.yaml", InputFormat::Yaml}, {"cv.YML", InputFormat::Yaml},
      {"a/b.yml", InputFormat::Yaml}, {"cv.json", InputFormat::Json},
      {"cv", InputFormat::Json},      {"yaml", InputFormat::Json},
      {".yml.json", InputFormat::Json},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(formatOfName(c.name), c.want);
  }
}

}  // namespace
}  // namespace vitae
