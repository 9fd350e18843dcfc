// Fuzz target: parsing and executing any template over any small data value
// must never crash, and must either succeed or give an error in the
// engine's own form. The input is the template text, a zero byte, then
// bytes from which a small data value is built.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/template.h"
#include "engine/value.h"

namespace vitae::engine {
namespace {

struct Probe {
  double X = 1;
};

}  // namespace

template <>
const RecordType& recordTypeOf<Probe>() {
  static const RecordType type{
      "Probe",
      [](const std::shared_ptr<const void>& self,
         std::string_view field) -> std::optional<Value> {
        const auto* probe = static_cast<const Probe*>(self.get());
        if (field == "X") return probe->X;
        if (field == "Fails") throw std::runtime_error("accessor failed");
        return std::nullopt;
      }};
  return type;
}

namespace {

// Reads a value from the bytes at p: lists and maps of at most three
// entries, nested at most three deep, so that execution time stays small.
Value makeValue(std::string_view& bytes, int depth) {
  if (bytes.empty()) return Value();
  unsigned char b = static_cast<unsigned char>(bytes[0]);
  bytes.remove_prefix(1);
  static const char* const kKeys[] = {"a", "b", "Name", "Work", "X", ""};
  switch (b % 8) {
    case 0:
      return Value();
    case 1:
      return Value((b & 8) != 0);
    case 2:
      return Value(static_cast<double>(b >> 3) - 8);
    case 3: {
      std::size_t n = std::min<std::size_t>(b >> 4, bytes.size());
      Value text(bytes.substr(0, n));
      bytes.remove_prefix(n);
      return text;
    }
    case 4:
    case 5: {
      if (depth >= 3) return Value("deep");
      std::size_t n = (b >> 3) % 4;
      if (b % 8 == 4) {
        List list;
        for (std::size_t i = 0; i < n; ++i) {
          list.push_back(makeValue(bytes, depth + 1));
        }
        return list;
      }
      Map map;
      for (std::size_t i = 0; i < n; ++i) {
        map[kKeys[(b + i) % 6]] = makeValue(bytes, depth + 1);
      }
      return map;
    }
    case 6:
      return Value::record(std::make_shared<const Probe>());
    default:
      return Value(static_cast<double>(b) / 7.0);
  }
}

std::shared_ptr<const FuncMap> fuzzFuncs() {
  auto funcs = std::make_shared<FuncMap>();
  (*funcs)["upper"] = Function{
      1, [](std::span<const Value> args) { return Value(toText(args[0])); }};
  (*funcs)["fail"] = Function{1, [](std::span<const Value>) -> Value {
                                throw std::runtime_error("9. parsing x: bad");
                              }};
  (*funcs)["join"] = Function{-1, [](std::span<const Value> args) {
                                return Value(List(args.begin(), args.end()));
                              }};
  (*funcs)["config"] =
      Function{0, [](std::span<const Value>) {
                 return Value(Map{{"HistoryLimit", Value("2011-12-01")}});
               }};
  (*funcs)["probe"] =
      Function{0, [](std::span<const Value>) {
                 return Value::record(std::make_shared<const Probe>());
               }};
  return funcs;
}

bool startsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::size_t count(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    ++n;
  }
  return n;
}

// Nested ranges multiply, and so do recursive template calls: keep them
// few so that no input runs for long (the engine has no step budget, and
// needs none for its own styles).
bool fewRanges(std::string_view text) {
  std::size_t calls = count(text, "template") + count(text, "block");
  std::size_t ranges = count(text, "range");
  return ranges <= 4 && (calls == 0 || (calls == 1 && ranges == 0));
}

}  // namespace
}  // namespace vitae::engine

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace vitae::engine;
  static const std::shared_ptr<const FuncMap> funcs = fuzzFuncs();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\0');
  std::string_view text = input.substr(0, split);
  std::string_view rest =
      split == std::string_view::npos ? "" : input.substr(split + 1);
  Value value = makeValue(rest, 0);

  vitae::Result<Template> t = Template::parse("f.tmpl", text, funcs);
  if (!t) {
    if (!startsWith(t.error().message(), "template: f.tmpl:")) std::abort();
    return 0;
  }
  if (!fewRanges(text)) return 0;
  std::ostringstream out;
  vitae::Status status = t->execute(out, value);
  if (!status && !startsWith(status.error().message(), "template: f.tmpl:")) {
    std::abort();
  }
  return 0;
}
