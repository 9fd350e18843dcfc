// Rendering a long work history on several threads gives the output of one
// thread, in every kind and style, and notes the same sections as read.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "output/config.h"
#include "output/kinds.h"
#include "output/render.h"
#include "output/resume_view.h"
#include "output/styles.h"
#include "resume/decode.h"

namespace vitae {
namespace {

// 3,000 positions at 400 employers, some left out, with texts that every
// kind has to escape.
std::string longResume() {
  // The dates run from 2024 down to 2005, 150 positions to a year. Seven neighbours share an
  // employer, and from i = 2800 on the numbers wrap, so Firm 0 to Firm 28 come up a second time
  // far from their first run.
  std::string json =
      R"({"basics": {"name": "José <Ann> & \"Bo\"", "label": "C# / .NET"},)"
      R"("projects": [{"name": "P"}], "work": [)";
  for (int i = 0; i < 3000; ++i) {
    int year = 2024 - i / 150;
    std::string month = std::to_string(1 + i % 12);
    // Months below 10 get a leading zero to keep the dates in the form 2024-03-01.
    if (month.size() == 1) month = "0" + month;
    if (i > 0) json += ",";
    // The raw strings break off and resume inside JSON texts, so their quotes pair up across the
    // pieces. For i = 13 the entry starts 2024-02-01, ends 2025-02-15 and is omitted; for i = 9 it
    // ends "present".
    json +=
        R"({"name": "Firm )" + std::to_string(i / 7 % 400) +
        R"( *R&D* #1", "position": "Dev $)" + std::to_string(i) +
        R"( <1%", "location": "Zürich", "startDate": ")" +
        std::to_string(year) + "-" + month + R"(-01", "endDate": )" +
        (i % 9 == 0 ? std::string(R"("present")")
                    : "\"" + std::to_string(year + 1) + "-" + month + "-15\"") +
        R"(, "summary": "Built _things_ [x](y) @B { z }", "omit": )" +
        (i % 13 == 0 ? "true" : "false") +
        R"(, "highlights": ["a \\ b", "c ` d", "—"]})";
  }
  return json + "]}";
}

// Success is not demanded of a render: a failing one has to fail with the same message and the
// same output so far on 8 threads as on 1.
TEST(RenderSharingTest, ManyThreadsRenderWhatOneRenders) {
  Result<Resume> resume = decodeResume(longResume());
  ASSERT_TRUE(resume) << resume.error().message();
  for (const char* style : {"default", "twocol", "twocolcomp", "modern"}) {
    Result<FileTree> tree =
        embeddedStyles().sub(std::string("styles/") + style);
    ASSERT_TRUE(tree);
    Config plain = defaultConfig(*tree);
    // A fixed day keeps the input the same whenever the test is run.
    plain.Today = "2025-06-01";
    Config limited = plain;
    // The limit lies inside the span of 2005 to 2024, so there are positions on both sides of it.
    limited.LimitHistory = true;
    limited.HistoryLimit = "2012-06-01";
    limited.ShowDates = true;
    limited.IncludeReferences = true;
    Config markup = plain;
    markup.Markup = true;
    for (const Config& config : {plain, limited, markup}) {
      for (const OutputKind& kind : outputKinds()) {
        for (bool references : {false, true}) {
          SCOPED_TRACE(std::string(style) + " " + std::string(kind.name) +
                       (references ? " references" : "") +
                       (config.LimitHistory ? " limited" : "") +
                       (config.Markup ? " markup" : ""));
          // Gives the text written and the error message, which is empty on success.
          auto render = [&](unsigned threads) {
            std::ostringstream out;
            Status status = renderKind(kind, out, references, config, *resume,
                                       nullptr, threads);
            return std::pair(out.str(), status ? "" : status.error().message());
          };
          // The logs are not handed to renderKind, so each must be constructed before the render
          // it is to watch.
          ResumeReadLog read_one;
          auto one = render(1);
          ResumeReadLog read_shared;
          auto shared = render(8);
          EXPECT_EQ(shared.second, one.second);
          EXPECT_EQ(shared.first, one.first);
          for (const char* field : {"Basics", "Work", "Projects", "Skills",
                                    "References", "Education"}) {
            EXPECT_EQ(read_shared.wasRead(field), read_one.wasRead(field))
                << field;
          }
        }
      }
    }
  }
}

// Appends `code` to `out` in UTF-8 (three or four bytes).
void appendCode(std::string& out, char32_t code) {
  // The lead byte takes the bits above the last twelve or eighteen; the final two bytes are shared
  // by both forms. 0x4E00 becomes E4 B8 80 and 0x1F600 becomes F0 9F 98 80. Codes below 0x800 need
  // a shorter form and must not be passed.
  if (code >= 0x10000) {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
  }
  out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code & 0x3F));
}

TEST(RenderSharingTest, LoutNotesTheCharactersItCannotPrintInOrder) {
  // Every summary is a text of its own with characters Lout cannot print,
  // so that far more than the most noted are met; every title is the same
  // text, met in every share.
  std::string json = R"({"work": [)";
  for (int i = 0; i < 3000; ++i) {
    std::string summary = "S" + std::to_string(i) + " ";
    // The first character comes back after 1,500 positions and the second after 40, so repeats
    // occur both near and far apart.
    appendCode(summary, 0x4E00 + static_cast<char32_t>(i % 1500));
    appendCode(summary, 0x1F600 + static_cast<char32_t>(i % 40));
    if (i > 0) json += ",";
    json += R"({"name": "Firm )" + std::to_string(i / 5) +
            R"(", "position": "Dev €", "startDate": "2020-01-01",)"
            R"( "summary": ")" +
            summary + R"("})";
  }
  json += "]}";
  Result<Resume> resume = decodeResume(json);
  ASSERT_TRUE(resume) << resume.error().message();
  Result<FileTree> tree = embeddedStyles().sub("styles/default");
  ASSERT_TRUE(tree);
  Config config = defaultConfig(*tree);
  auto render = [&](unsigned threads) {
    Unprintables noted;
    std::ostringstream out;
    Status status =
        renderKind(loutKind(), out, false, config, *resume, &noted, threads);
    // EXPECT is needed here, since ASSERT works only in functions that return nothing.
    EXPECT_TRUE(status);
    return std::pair(out.str(), noted);
  };
  auto one = render(1);
  auto shared = render(8);
  // A full list shows that the cap was reached, so the comparison below also covers which
  // characters get in before it.
  EXPECT_EQ(one.second.size(), kMaxUnprintables);
  EXPECT_EQ(shared.first, one.first);
  EXPECT_TRUE(shared.second == one.second);
}

}  // namespace
}  // namespace vitae
