// Writes the module's type stub: the template with the world's parameters
// put in from the parameter table, so the stub cannot drift from the
// names, types and defaults World() and sweep() take.
//   torvella_stub TEMPLATE OUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "world_parameters.h"

namespace {

using torvella::TParameter;

// "int", or Literal["ten", "one"] for a parameter that takes words.
std::string ValueType(const TParameter& p) {
  if (p.Words.empty()) return "int";
  std::string type;
  for (const auto& w : p.Words) type += (type.empty() ? "Literal[\"" : ", \"") + std::string(w.Text) + "\"";
  return type + "]";
}

std::string DefaultText(const TParameter& p) {
  const int value = torvella::python::DefaultValue(p);
  if (p.Words.empty()) return std::to_string(value);
  std::string quoted = "\"";
  quoted += torvella::ParameterText(p, value);
  quoted += '"';
  return quoted;
}

// World(): each parameter with its type and default.
std::string WorldLines(const std::string& indent) {
  std::string lines;
  for (const TParameter* p : torvella::python::WorldParameters())
    lines += indent + p->Column + ": " + ValueType(*p) + " = " + DefaultText(*p) + ",\n";
  return lines;
}

// sweep(): a swept parameter takes an axis, the others one value.
std::string SweepLines(const std::string& indent) {
  std::string lines;
  for (const TParameter* p : torvella::python::WorldParameters())
    lines += indent + p->Column + ": " + (p->Sweepable ? std::string("_Axis") : ValueType(*p)) + " = ...,\n";
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: torvella_stub TEMPLATE OUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "torvella_stub: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream out;
  for (std::string line; std::getline(in, line);) {
    const auto marker = line.find("# @");
    const std::string indent = line.substr(0, marker == std::string::npos ? 0 : marker);
    if (marker != std::string::npos && line.substr(marker) == "# @WORLD_PARAMETERS@")
      out << WorldLines(indent);
    else if (marker != std::string::npos && line.substr(marker) == "# @SWEEP_PARAMETERS@")
      out << SweepLines(indent);
    else
      out << line << "\n";
  }
  // Written beside and renamed, so an editor never reads half a stub.
  const std::string temporary = std::string(argv[2]) + ".tmp";
  {
    std::ofstream file(temporary);
    file << out.str();
    if (!file.flush()) {
      std::cerr << "torvella_stub: cannot write " << temporary << "\n";
      std::remove(temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[2]) != 0) {
    std::cerr << "torvella_stub: cannot write " << argv[2] << "\n";
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
