// Writes the parts of the manual that the program's own tables and code
// hold, so that the manual cannot drift from them:
//
//   options.md          every option of torvella-sim, read from its --help
//                       (which the parameter table writes in part), checked
//                       against the option table the parser uses
//   parameters.md       the parameter table: option, column, keyword,
//                       values, default, whether a sweep can vary it
//   sensing.md          how many neighbour cells an agent senses at each
//                       angle threshold, over every heading
//   sensing-T-H.png     the cells sensed at threshold T by an agent
//                       heading H degrees, drawn with the model's raster
//
//   torvella-docgen OUTDIR
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "model/agent.h"
#include "model/parameters.h"
#include "model/png_writer.h"
#include "model/raster.h"
#include "model/world.h"
#include "sim/options.h"

namespace {

using namespace torvella;

// The thresholds and headings the pictures show: a heading along a grid
// direction and one between two, at thresholds where the count changes.
constexpr int kPictureThresholds[] = {0, 25, 45, 90, 135, 158, 180};
constexpr int kPictureHeadings[] = {0, 20};

// Characters that Markdown would read as markup inside running text.
std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view("\\`*_[]<>|").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

struct TOptionEntry {
  std::string Names;  // "--csv", or "-h, --help"
  std::string Metavar;
  std::string Text;
  std::vector<std::string> Also;  // options this entry tells as well ("--tracks-every K")
};

struct TSection {
  std::string Title;
  std::vector<TOptionEntry> Options;
  std::vector<std::string> Paragraphs;
};

// The help's layout: option lines start "  --name METAVAR" with the
// description from column 23 (or on the next line when the name is long),
// continuation lines are indented past it, a section heading ends in ':'
// at the left margin, and anything else at the margin is prose.
std::vector<TSection> ParseUsage(const std::string& usage, std::string& synopsis, std::string& error) {
  std::vector<TSection> sections;
  std::istringstream in(usage);
  std::string line;
  bool inSynopsis = true;
  std::string paragraph;
  const auto endParagraph = [&] {
    if (!paragraph.empty()) {
      if (sections.empty()) sections.push_back({"", {}, {}});
      sections.back().Paragraphs.push_back(paragraph);
    }
    paragraph.clear();
  };
  while (std::getline(in, line)) {
    if (inSynopsis) {
      if (line.rfind("Usage:", 0) == 0 || line.rfind("  or:", 0) == 0) {
        synopsis += line + "\n";
        continue;
      }
      inSynopsis = false;
      sections.push_back({"", {}, {line}});  // the one-line description
      continue;
    }
    if (line.empty()) {
      endParagraph();
      continue;
    }
    if (line.rfind("  --", 0) == 0) {
      endParagraph();
      if (sections.empty()) {
        error = "an option before any section: " + line;
        return {};
      }
      const std::size_t nameEnd = line.find(' ', 2);
      TOptionEntry e;
      e.Names = line.substr(2, nameEnd == std::string::npos ? std::string::npos : nameEnd - 2);
      if (nameEnd != std::string::npos) {
        const std::size_t metaStart = line.find_first_not_of(' ', nameEnd);
        if (metaStart != std::string::npos && metaStart == nameEnd + 1) {
          const std::size_t metaEnd = line.find(' ', metaStart);
          e.Metavar = line.substr(metaStart, metaEnd == std::string::npos ? std::string::npos : metaEnd - metaStart);
          if (metaEnd != std::string::npos) {
            const std::size_t text = line.find_first_not_of(' ', metaEnd);
            if (text != std::string::npos) e.Text = line.substr(text);
          }
        } else if (metaStart != std::string::npos) {
          e.Text = line.substr(metaStart);
        }
      }
      // "--keep-runs LIST  runs whose end state ... is kept in" and then
      // "--keep-dir DIR  DIR; LIST as for --sweep": a text that starts with
      // its own value goes on with the option before it, as one entry.
      auto& options = sections.back().Options;
      if (!options.empty() && !e.Metavar.empty() && e.Text.rfind(e.Metavar, 0) == 0) {
        options.back().Also.push_back(e.Names + " " + e.Metavar);
        options.back().Text += " " + e.Text;
        continue;
      }
      options.push_back(e);
      continue;
    }
    if (line.rfind("                    ", 0) == 0 && !sections.empty() && !sections.back().Options.empty() &&
        paragraph.empty()) {
      std::string& text = sections.back().Options.back().Text;
      if (!text.empty()) text += ' ';
      text += line.substr(line.find_first_not_of(' '));
      continue;
    }
    if (line[0] != ' ' && line.back() == ':' && paragraph.empty()) {
      sections.push_back({line.substr(0, line.size() - 1), {}, {}});
      continue;
    }
    if (!paragraph.empty()) paragraph += ' ';
    paragraph += line.substr(line.find_first_not_of(' '));
  }
  endParagraph();
  return sections;
}

// Where a parameter's option stands in the reference, with what the table
// knows beyond the help line.
std::string ParameterNote(const TParameter& p) {
  std::string note;
  if (p.Id == EParameter::kSeed) {
    note = "The results column `seed` holds each run's own seed; Python's keyword is `seed`.";
  } else {
    note = "Results column and Python keyword `" + std::string(p.Column) + "`.";
    note += p.Sweepable ? " A sweep can vary it: `--sweep " + std::string(p.Option) + "=VALUES`, or a design "
                          "column `" + std::string(p.Option) + "`" +
                              (std::string(p.Option) != p.Column ? " or `" + std::string(p.Column) + "`" : "") + "."
                        : " It holds for every run of a sweep.";
  }
  note += " It takes " + Escaped(Accepts(p)) + ".";
  return note;
}

bool WriteOptions(const std::string& dir) {
  std::string synopsis, error;
  std::vector<TSection> sections = ParseUsage(sim::RunUsage(), synopsis, error);
  if (!error.empty()) {
    std::cerr << "torvella-docgen: cannot read torvella-sim --help: " << error << '\n';
    return false;
  }
  // Every option the parser takes must have its entry; -h is --help.
  std::set<std::string> documented;
  for (const auto& s : sections) {
    for (const auto& o : s.Options) {
      documented.insert(o.Names);
      for (const auto& also : o.Also) documented.insert(also.substr(0, also.find(' ')));
    }
  }
  // An option told only inside another's text ("every --tracks-every K
  // steps") is listed with that option, with the value the text gives it.
  bool complete = true;
  for (const auto& name : sim::RunOptionNames()) {
    if (name == "-h" || documented.count(name)) continue;
    TOptionEntry* host = nullptr;
    std::string metavar;
    for (auto& s : sections) {
      for (auto& o : s.Options) {
        const std::size_t at = o.Text.find(name + " ");
        if (at == std::string::npos) continue;
        host = &o;
        const std::size_t from = at + name.size() + 1;
        metavar = o.Text.substr(from, o.Text.find_first_of(" ,;)", from) - from);
      }
    }
    if (!host) {
      std::cerr << "torvella-docgen: torvella-sim takes " << name << ", which its --help does not describe\n";
      complete = false;
      continue;
    }
    host->Also.push_back(name + " " + metavar);
  }
  if (!complete) return false;

  std::ofstream out(dir + "/options.md");
  out << "<!-- Written by torvella-docgen from torvella-sim --help and its option table; do not edit. -->\n\n";
  out << "```{program} torvella-sim\n```\n\n";
  out << "```text\n" << synopsis << "```\n\n";
  for (const auto& s : sections) {
    if (!s.Title.empty()) out << "## " << s.Title << "\n\n";
    for (const auto& o : s.Options) {
      std::string names = o.Names == "--help" ? "-h, --help" : o.Names;
      out << "```{option} " << names << (o.Metavar.empty() ? "" : " " + o.Metavar);
      for (const auto& also : o.Also) out << ", " << also;
      out << "\n";
      out << Escaped(o.Text) << "\n";
      if (const TParameter* p = FindParameter(std::string_view(o.Names).substr(2))) {
        out << "\n" << ParameterNote(*p) << "\n";
      }
      out << "```\n\n";
    }
    for (const auto& p : s.Paragraphs) out << Escaped(p) << "\n\n";
  }
  return static_cast<bool>(out);
}

bool WriteParameters(const std::string& dir) {
  std::ofstream out(dir + "/parameters.md");
  out << "<!-- Written by torvella-docgen from the parameter table; do not edit. -->\n\n";
  out << "| option | results column, Python keyword | takes | default | sweep | what |\n";
  out << "|---|---|---|---|---|---|\n";
  for (const TParameter& p : Parameters()) {
    const std::string deflt =
        p.Id == EParameter::kSeed ? "the clock" : ParameterText(p, ParameterValue(p, TSetup{}, TStepControls{}));
    out << "| {option}`--" << p.Option << " <torvella-sim --" << p.Option << ">` | `" << p.Column << "` | "
        << Escaped(Accepts(p)) << " | " << Escaped(deflt) << " | " << (p.Sweepable ? "yes" : "no") << " | "
        << Escaped(p.What) << " |\n";
  }
  return static_cast<bool>(out);
}

// How many cells an agent senses at threshold T, over every heading it can
// have (0 to 360 degrees).
struct TCountRange {
  int Low = 9, High = 0;
  friend bool operator==(const TCountRange&, const TCountRange&) = default;
};

TCountRange CountsAt(int threshold) {
  TCountRange r;
  for (int h = 0; h <= 360; ++h) {
    const int n = SenseWindow(h, threshold).Count;
    r.Low = std::min(r.Low, n);
    r.High = std::max(r.High, n);
  }
  return r;
}

bool WriteSensing(const std::string& dir) {
  std::ofstream out(dir + "/sensing.md");
  out << "<!-- Written by torvella-docgen from the model's sensing window; do not edit. -->\n\n";
  out << "| angle threshold (degrees) | cells sensed, over all headings | along a grid direction (0°) | "
         "between two (20°) |\n|---|---|---|---|\n";
  int from = 0;
  TCountRange range = CountsAt(0);
  int along = SenseWindow(0, 0).Count, between = SenseWindow(20, 0).Count;
  const auto row = [&](int to) {
    out << "| " << (from == to ? std::to_string(from) : std::to_string(from) + "–" + std::to_string(to)) << " | "
        << (range.Low == range.High ? std::to_string(range.Low)
                                    : std::to_string(range.Low) + " to " + std::to_string(range.High))
        << " | " << along << " | " << between << " |\n";
  };
  for (int t = 1; t <= kMaxAngle; ++t) {
    const TCountRange r = CountsAt(t);
    const int a = SenseWindow(0, t).Count, b = SenseWindow(20, t).Count;
    if (r == range && a == along && b == between) continue;
    row(t - 1);
    from = t;
    range = r;
    along = a;
    between = b;
  }
  row(kMaxAngle);
  return static_cast<bool>(out);
}

// Three by three cells: the agent in the middle with its heading drawn as
// a line, the cells it senses dark, the others at the base level's shade.
bool WriteSensingPicture(const std::string& dir, int threshold, int heading) {
  constexpr int kCell = 28, kCells = 3, kSide = kCell * kCells + 1;
  TRasterImage image(kSide, kSide, clWhite);
  TRasterCanvas canvas(image);
  const TSenseWindow w = SenseWindow(heading, threshold);
  std::set<int> sensed;
  for (int k = 0; k < w.Count; ++k) sensed.insert((w.Start + k) & 7);
  for (int row = 0; row < kCells; ++row) {
    for (int column = 0; column < kCells; ++column) {
      const int sector = SectorOfOffset({column - 1, row - 1});
      canvas.SetPenColor(clGray);
      canvas.SetBrushColor(sector >= 0 && sensed.count(sector) ? GreyLevel(90) : GreyLevel(235));
      canvas.Rectangle(column * kCell, row * kCell, column * kCell + kCell + 1, row * kCell + kCell + 1);
    }
  }
  // The agent as the picture draws walkers, larger.
  const int cx = kSide / 2, cy = kSide / 2, radius = 6;
  canvas.SetPenColor(clGray);
  canvas.SetBrushColor(clRed);
  canvas.Ellipse(cx - radius, cy - radius, cx + radius + 1, cy + radius + 1);
  // y grows downwards: a heading of 90 degrees points down the screen.
  const double radians = heading * std::numbers::pi / 180.0;
  canvas.SetPenColor(clGreen);
  for (int offset = -1; offset <= 1; ++offset) {
    canvas.MoveTo(cx + offset, cy);
    canvas.LineTo(cx + offset + static_cast<int>(std::lround(std::cos(radians) * kCell * 1.3)),
                  cy + static_cast<int>(std::lround(std::sin(radians) * kCell * 1.3)));
  }
  std::ofstream out(dir + "/sensing-" + std::to_string(threshold) + "-" + std::to_string(heading) + ".png",
                    std::ios::binary);
  return WritePng(image, out) && static_cast<bool>(out);
}

bool WriteSensingPictures(const std::string& dir) {
  std::ofstream table(dir + "/sensing-pictures.md");
  table << "<!-- Written by torvella-docgen; do not edit. -->\n\n";
  table << "| angle threshold |";
  for (const int h : kPictureHeadings) table << " heading " << h << "° |";
  table << "\n|---|";
  for (std::size_t i = 0; i < std::size(kPictureHeadings); ++i) table << "---|";
  table << "\n";
  for (const int t : kPictureThresholds) {
    table << "| " << t << "° |";
    for (const int h : kPictureHeadings) {
      if (!WriteSensingPicture(dir, t, h)) return false;
      const int n = SenseWindow(h, t).Count;
      table << " ![" << n << (n == 1 ? " cell" : " cells") << " sensed at threshold " << t << ", heading " << h
            << "](sensing-" << t << "-" << h << ".png) " << n << " |";
    }
    table << "\n";
  }
  return static_cast<bool>(table);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: torvella-docgen OUTDIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  if (!WriteOptions(dir) || !WriteParameters(dir) || !WriteSensing(dir) || !WriteSensingPictures(dir)) {
    std::cerr << "torvella-docgen: writing into '" << dir << "' failed\n";
    return 1;
  }
  return 0;
}
