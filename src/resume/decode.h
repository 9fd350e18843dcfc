// Decoding of the résumé JSON document into a Resume.
#pragma once

#include <optional>
#include <string_view>

#include "base/error.h"
#include "resume/resume.h"

namespace vitae {

// Decodes json, which must be one JSON object (or null, which gives an
// empty Resume), into a fresh Resume. Keys are applied in document order:
// each fills the field whose key it equals, or else the one it equals
// ignoring letter case; other keys are ignored at every level. A later
// duplicate overwrites an earlier one; records merge, and a list decodes
// into the elements already there. A null leaves a text, boolean or record
// as it was and empties a list. Numbers in list-of-any fields become
// doubles, objects there become maps (the later of two equal keys wins).
//
// Fails on any syntax error (see readJsonTree) and on a value of the
// wrong kind for its field, with texts such as
// "cannot decode text into boolean field work[0].omit". No partial
// Resume is returned.
Result<Resume> decodeResume(std::string_view json);

// The two roads that decodeResume() takes, apart, for tests that compare
// them. decodeResumeFromStream() reads the document once with a
// JsonStream and gives nullopt for every document that does not decode,
// and for any it leaves to the tree reader; decodeResumeFromTree() reads
// it into a JsonNode tree first and gives every error.
std::optional<Resume> decodeResumeFromStream(std::string_view json);
Result<Resume> decodeResumeFromTree(std::string_view json);

}  // namespace vitae
