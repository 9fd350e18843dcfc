#include "cli/one_shot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "cli/input_limits.h"
#include "cli/input_note.h"
#include "engine/literal.h"
#include "view/resume_view.h"
#include "resume/decode.h"
#include "resume/document.h"
#include "resume/json_tree.h"
#include "system/errno_text.h"

namespace vitae {
namespace {

// "<op> <name>: <system's reason>".
Error systemError(std::string_view op, const std::string& name, int error) {
  return Error(std::string(op) + " " + name + ": " + errnoText(error));
}

// The input, read whole: at most `limit` bytes, and reading stops as soon
// as the input shows that it cannot be JSON, leaving the decoder to say why.
Result<Document> readAll(int fd, const std::string& name, std::size_t limit) {
  std::string bytes;
  std::size_t got = 0;
  JsonStart start = JsonStart::Undecided;
  std::size_t looked = 0;
  // A file's size is known: it is read straight into one allocation of
  // that size, which keeps the copies that growing would make out of the
  // run's time and peak memory.
  struct stat status;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    auto size = static_cast<std::size_t>(status.st_size);
    if (size > limit) return inputTooLarge(name, limit);
    bytes.resize(size);
  }
  char more[1 << 16];
  while (true) {
    // Past the room made, reads go through a buffer of their own, so that
    // finding the end of a file of known size allocates nothing; a file
    // that grows as it is read is read to its end all the same.
    bool in_place = got < bytes.size();
    char* into = in_place ? bytes.data() + got : more;
    std::size_t room = in_place ? bytes.size() - got : sizeof more;
    ssize_t n = ::read(fd, into, room);
    if (n == 0) {
      bytes.resize(got);
      return Document(std::move(bytes));
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("read", name, errno);
    }
    if (!in_place) bytes.append(more, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
    if (got > limit) return inputTooLarge(name, limit);
    if (start == JsonStart::Undecided) {
      start = jsonStart(std::string_view(bytes.data(), got), looked);
    }
    if (start == JsonStart::Impossible) {
      bytes.resize(got);
      return Document(std::move(bytes));
    }
  }
}

std::string inputName(const std::vector<std::string>& args) {
  return args.empty() ? "/dev/stdin" : args[0];
}

Result<Document> readInput(const std::vector<std::string>& args,
                           std::size_t limit) {
  if (args.empty()) return readAll(STDIN_FILENO, inputName(args), limit);
  int fd = ::open(args[0].c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return systemError("open", args[0], errno);
  Result<Document> input = readAll(fd, args[0], limit);
  ::close(fd);
  return input;
}

// The résumé of the last run, kept until the process ends.
const Resume* kept_resume = nullptr;

// Calls visit(text, path) for each text of `node`, in document order.
template <class Visit>
void forEachText(const JsonNode& node, const Visit& visit,
                 const std::string& here) {
  switch (node.kind) {
    case JsonNode::Kind::Text:
      visit(node.text, here);
      return;
    case JsonNode::Kind::List:
      for (size_t i = 0; i < node.items.size(); ++i) {
        forEachText(node.items[i], visit, here + "[" + std::to_string(i) + "]");
      }
      return;
    case JsonNode::Kind::Object:
      for (const JsonMember& member : node.members) {
        forEachText(member.value, visit,
                    here.empty() ? member.key : here + "." + member.key);
      }
      return;
    default:
      return;
  }
}

}  // namespace

Status noServer(const Renderer& renderer, const std::vector<std::string>& args,
                std::ostream& out, RunNote* note,
                std::vector<std::string>* warnings, std::size_t max_input) {
  Result<Document> input = readInput(args, max_input);
  if (!input) return input.error().wrap("reading file");
  std::vector<UnknownKey> unknown;
  Result<Resume> decoded = decodeResume(std::move(*input), &unknown);
  if (!decoded) return decoded.error().wrap("unmarshalling");
  // The process ends after this run and drops its memory whole; freeing a
  // large résumé piece by piece first would only add to the run's time. It
  // stays reachable, so that leak checking does not count it as lost.
  delete kept_resume;
  kept_resume = new Resume(std::move(*decoded));
  const Resume* resume = kept_resume;
  ResumeReadLog read;
  Unprintables unprintable;
  Status rendered = renderer(out, *resume, &unprintable);
  if (warnings != nullptr && !unprintable.empty()) {
    *warnings = unprintableWarnings(resume->texts->document(), unprintable);
  }
  if (!rendered) return rendered.error().wrap("rendering");
  if (note != nullptr) {
    note->text = inputNote(unknown, *resume, note->sections ? &read : nullptr,
                           note->style);
  }
  return {};
}

std::vector<std::string> unprintableWarnings(std::string_view document,
                                             const Unprintables& unprintable) {
  std::vector<std::string> lines;
  if (unprintable.empty()) return lines;
  // Every field of the document that holds a text, in document order, found
  // in one walk; and the first of them for each text.
  std::vector<std::pair<std::string_view, std::string>> fields;
  std::unordered_map<std::string_view, std::size_t> first_field;
  Result<JsonNode> tree = readJsonTree(document);
  if (tree) {
    forEachText(
        *tree,
        [&](const std::string& text, const std::string& path) {
          first_field.try_emplace(text, fields.size());
          fields.emplace_back(text, path);
        },
        "");
  }
  std::unordered_set<std::string> seen;
  std::size_t left_out = 0;
  for (const Unprintable& u : unprintable) {
    std::string character;
    engine::appendUtf8(character, u.character);
    std::string path;
    if (auto found = first_field.find(u.text); found != first_field.end()) {
      path = fields[found->second].second;
    } else {
      // A text that a template made, such as joined highlights: the first
      // field within it that holds the character.
      for (const auto& [text, at] : fields) {
        if (text.find(character) != std::string_view::npos &&
            u.text.find(text) != std::string::npos) {
          path = at;
          break;
        }
      }
    }
    if (path.empty()) path = "a field";
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X",
                  static_cast<unsigned>(u.character));
    std::string line = "warning: " + path + ": cannot print " + code + " (" +
                       character + "), printed \"?\" instead";
    if (!seen.insert(line).second) continue;
    if (lines.size() < kMaxWarningLines) {
      lines.push_back(std::move(line));
    } else {
      ++left_out;
    }
  }
  if (left_out > 0) {
    lines.push_back("warning: " + std::to_string(left_out) +
                    (unprintable.size() < kMaxUnprintables ? "" : " or more") +
                    " other characters cannot be printed either, printed "
                    "\"?\" instead");
  }
  return lines;
}

}  // namespace vitae
