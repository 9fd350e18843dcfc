// Decoding of the résumé JSON document into a Resume.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "resume/json_tree.h"
#include "resume/resume.h"

namespace vitae {

// A key of the document that fills no field.
struct UnknownKey {
  std::string path;        // where it stands: "work[0].compnay"
  std::string suggestion;  // the key it was likely meant as, or empty
};

// Decodes json, which must be one JSON object (or null, which gives an
// empty Resume), into a fresh Resume. Keys are applied in document order:
// each fills the field whose key it equals, or else the one it equals
// ignoring letter case, or else a JSON Resume alias of a field (see
// resume.h), which fills the field only when the object does not give the
// field's own key with a value; other keys are ignored at every level.
// A LinkedIn entry of basics.profiles fills Basics.LinkedIn when that is
// left empty (its url, else "linkedin.com/in/" and its username). A later
// duplicate overwrites an earlier one; records merge, and a list decodes
// into the elements already there. A null leaves a text, boolean or record
// as it was and empties a list. Numbers in list-of-any fields become
// doubles, objects there become objects (the later of two equal keys wins).
//
// Fails on a syntax error anywhere in the document, before anything else
// (as JsonStream stops, "parse error at line L, column C: ..."); on a
// value of the wrong kind for its field, with texts such as
// "cannot decode text into boolean field work[0].omit"; and on a date field
// that holds no date text (see resume/dates.h), with texts such as
// "work[5].endDate: 2024-09-31: day out of range" (control characters of
// the document shown as <U+XXXX>). No partial Resume is returned.
//
// When `unknown` is given, every key that fills nothing is appended to it,
// in document order, except the keys the JSON Resume schema defines for its
// own purposes ("$schema" and "meta" at the top). Keys inside a list-of-any
// field or inside an unknown key's value are not looked at.
//
// The Resume keeps the document (its texts view it), so a caller that is
// done with the document hands it over rather than copying it.
Result<Resume> decodeResume(Document json,
                            std::vector<UnknownKey>* unknown = nullptr);

// Decodes yaml, one YAML document (see readYamlTree), into a fresh Resume
// under the rules of decodeResume(), noting keys that fill nothing as it
// does. Where a field wants a text, a plain scalar is its text as written
// (2019, 2019-05, no, +1 555 0100 and 0123 stay as they stand); where it
// wants a boolean, true, false, yes, no, on and off are one. Errors name
// where the value stands: "cannot decode list into text field
// basics.name at line 3, column 9", "work[0].endDate: 2024-09-31: day out
// of range at line 7, column 14", and syntax errors as readYamlTree()
// gives them.
Result<Resume> decodeYamlResume(Document yaml,
                                std::vector<UnknownKey>* unknown = nullptr);

// The two ways of writing a résumé.
enum class InputFormat { Json, Yaml };

// The format of a résumé file called `name`: YAML when the name ends in
// ".yaml" or ".yml" (in any letter case), JSON otherwise.
InputFormat formatOfName(std::string_view name);

// decodeResume() or decodeYamlResume(), as `format` says.
Result<Resume> decodeResumeIn(InputFormat format, Document document,
                              std::vector<UnknownKey>* unknown = nullptr);

// Whether a failure of decodeResume() or decodeYamlResume() is the
// document's syntax (it is no JSON, or no YAML, at all), rather than a
// value that does not fit its field.
bool isSyntaxError(const Error& error);

// Decodes `tree`, which a reader of its own read from `document`, into a
// fresh Resume under the rules of decodeResume(); the résumé keeps the
// document. The YAML road, and a way for tests to decode what another
// JSON reader reads.
Result<Resume> decodeResumeTree(const JsonNode& tree, Document document,
                                std::vector<UnknownKey>* unknown = nullptr);

}  // namespace vitae
