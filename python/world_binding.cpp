#include "world_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "model/raster_presentation.h"
#include "model/world.h"

namespace torvella::python {

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// How often a long step(n) looks for Ctrl-C; taking the interpreter's lock
// at every step would cost more than a small world's step.
constexpr auto kSignalCheckEvery = std::chrono::milliseconds(20);

// One world as the runner builds it, with the picture layers of --png when
// pictures are kept and every step's marked count.
class TPyWorld {
 public:
  TPyWorld(const sim::TRunOptions& o, bool pictures) : Seed(o.Seed), Controls(o.Controls) {
    World = std::make_unique<TWorld>(o.Seed ? TSeedSource::FixedSeed(*o.Seed) : TSeedSource::Clock());
    if (pictures) {
      Picture = std::make_unique<TRasterPresentation>(o.Setup.Width, o.Setup.Height);
      World->SetPresentation(Picture.get());
    }
    World->InitWorld(o.Setup);
  }

  // Held while the world is changed or read as a whole. It is only ever
  // waited for with the interpreter's lock released, so a thread stepping
  // a world and taking that lock to look for Ctrl-C cannot deadlock with a
  // thread waiting for the world.
  std::mutex Mutex;
  std::optional<std::uint32_t> Seed;
  TStepControls Controls;
  std::vector<std::int32_t> Series;
  // Declared before the world, so that it outlives it.
  std::unique_ptr<TRasterPresentation> Picture;
  std::unique_ptr<TWorld> World;
};

std::unique_lock<std::mutex> LockWorld(TPyWorld& w) {
  std::unique_lock lock(w.Mutex, std::try_to_lock);
  if (!lock.owns_lock()) {
    const py::gil_scoped_release nogil;
    lock.lock();
  }
  return lock;
}

// f(world) with the world locked.
template <class F>
auto Locked(TPyWorld& w, F f) {
  const auto lock = LockWorld(w);
  return f(w);
}

std::unique_ptr<TPyWorld> MakeWorld(py::handle seed, const std::vector<py::handle>& values, bool pictures) {
  std::vector<std::string> args;
  if (!seed.is_none()) args.insert(args.end(), {"--seed", WholeText("seed", seed)});
  for (std::size_t i = 0; i < values.size(); ++i) {
    const TParameter& p = kWorldParameters[i];
    args.insert(args.end(), {p.Option, p.Word ? WordText(p.Python, values[i]) : WholeText(p.Python, values[i])});
  }
  const sim::TRunOptions options = ParseOrRaise(args);
  // A large world takes a while to build; other threads run meanwhile.
  const py::gil_scoped_release nogil;
  return std::make_unique<TPyWorld>(options, pictures);
}

void Step(TPyWorld& w, py::handle n) {
  // The runner's range; its parser, which builds its whole option table,
  // is asked only for the message of a refused count.
  const std::string text = WholeText("n", n);
  const auto parsed = sim::ParseWhole(text, 0, INT_MAX);
  const long long steps = parsed ? *parsed : ParseOrRaise({"--steps", text}).Steps;
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  const auto lock = LockWorld(w);
  const py::gil_scoped_release nogil;
  auto checked = std::chrono::steady_clock::now();
  for (long long s = 0; s < steps; ++s) {
    // Room for the count first: out of memory, the step is not taken.
    if (w.Series.size() == w.Series.capacity()) w.Series.reserve(std::max<std::size_t>(4096, 2 * w.Series.size()));
    w.Series.push_back(w.World->DoStep(w.Controls));
    if (s + 1 == steps) break;
    const auto now = std::chrono::steady_clock::now();
    if (now - checked < kSignalCheckEvery) continue;
    checked = now;
    // Between two steps: the world is whole, and what was done stays done.
    const py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
}

// A read-only view of the live chemical grid, (rows, cols), kept alive by
// the world. The strides follow the store's indexing, whatever its layout.
py::array ChemicalView(py::object self) {
  TPyWorld& w = self.cast<TPyWorld&>();
  const TCellStore& store = w.World->CellStore;
  constexpr auto kItem = static_cast<py::ssize_t>(sizeof(std::int32_t));
  const py::ssize_t rowStride = (store.Index(0, 1) - store.Index(0, 0)) * kItem;
  const py::ssize_t columnStride = (store.Index(1, 0) - store.Index(0, 0)) * kItem;
  py::array_t<std::int32_t> view({static_cast<py::ssize_t>(w.World->Rows), static_cast<py::ssize_t>(w.World->Cols)},
                                 {rowStride, columnStride}, store.Chemical.data(), self);
  py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return view;
}

template <class T>
py::array_t<T> CopyToArray(const std::vector<T>& values) {
  py::array_t<T> a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

py::dict Agents(TPyWorld& w) {
  const auto lock = LockWorld(w);
  const std::vector<TAgent>& agents = w.World->Agents;
  const auto column = [&](auto field) {
    std::vector<std::int32_t> v(agents.size());
    for (std::size_t i = 0; i < agents.size(); ++i) v[i] = agents[i].*field;
    return CopyToArray(v);
  };
  return py::dict("grid_x"_a = column(&TAgent::GridX), "grid_y"_a = column(&TAgent::GridY),
                  "kind"_a = column(&TAgent::Kind), "heading"_a = column(&TAgent::Heading),
                  "step_x"_a = column(&TAgent::StepX), "step_y"_a = column(&TAgent::StepY));
}

py::array_t<std::uint8_t> Picture(TPyWorld& w) {
  if (!w.Picture) throw py::value_error("this world keeps no picture: it was built with pictures=False");
  const auto lock = LockWorld(w);
  const TRasterImage image = w.Picture->ComposedPicture();
  const int width = image.Width(), height = image.Height();
  py::array_t<std::uint8_t> rgb({height, width, 3});
  std::uint8_t* out = rgb.mutable_data();
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      *out++ = static_cast<std::uint8_t>(row[x] >> 16);
      *out++ = static_cast<std::uint8_t>(row[x] >> 8);
      *out++ = static_cast<std::uint8_t>(row[x]);
    }
  }
  return rgb;
}

void Paint(TPyWorld& w, py::handle x, py::handle y, py::handle button) {
  const std::string textX = WholeText("x", x), textY = WholeText("y", y), which = WordText("button", button);
  if (which != "left" && which != "right") {
    throw py::value_error("button: '" + which + "' is not accepted; it takes left or right");
  }
  // A position beyond the int range is off the grid like any other.
  const auto pixelX = sim::ParseWhole(textX, INT_MIN, INT_MAX), pixelY = sim::ParseWhole(textY, INT_MIN, INT_MAX);
  if (!pixelX || !pixelY) return;
  // As the window does while a button is held and the pointer moves to
  // (x, y); a position whose cell is off the grid paints nothing.
  const auto lock = LockWorld(w);
  w.World->LeftDown = which == "left";
  w.World->RightDown = which == "right";
  w.World->PaintCell(static_cast<int>(*pixelX), static_cast<int>(*pixelY));
  w.World->LeftDown = w.World->RightDown = false;
}

// A step control, read back as the runner's option would set it.
void SetControl(TPyWorld& w, const TParameter& p, py::handle value) {
  const sim::TRunOptions o =
      ParseOrRaise({p.Option, p.Word ? WordText(p.Python, value) : WholeText(p.Python, value)});
  const auto lock = LockWorld(w);
  const std::string option = p.Option;
  if (option == "--threshold") w.Controls.AngleThreshold = o.Controls.AngleThreshold;
  else if (option == "--wiggle") w.Controls.Wiggle = o.Controls.Wiggle;
  else w.Controls.SelectionMode = o.Controls.SelectionMode;
}

const TParameter& Parameter(const std::string& python) {
  for (const TParameter& p : kWorldParameters)
    if (python == p.Python) return p;
  throw std::logic_error("no parameter " + python);
}

}  // namespace

void DefineWorld(py::module_& m) {
  py::class_<TPyWorld> world(m, "World", R"(One world of walkers on a toroidal grid.

World(seed, agents=100, cell_size=4, centres="ten", width=404, height=404,
      threshold=25, wiggle=0, selection="roulette", pictures=True)

builds the very world that `torvella-sim --seed SEED --agents ... ` builds
from the same options, draw for draw; seed None takes the clock, as the
window does. Bad arguments raise TypeError or ValueError with the runner's
messages, a world too large for memory MemoryError.

pictures=True keeps the picture layers up to date at every step, as
`--png` does, so that picture() can be called at any time; False steps
faster and picture() is then refused.

threshold, wiggle and selection may be changed between steps, as in the
window.)");
  world.def(py::init([](py::object seed, py::object agents, py::object cellSize, py::object centres, py::object width,
                        py::object height, py::object threshold, py::object wiggle, py::object selection,
                        bool pictures) {
              return MakeWorld(seed, {agents, cellSize, centres, width, height, threshold, wiggle, selection},
                               pictures);
            }),
            "seed"_a, "agents"_a = 100, "cell_size"_a = 4, "centres"_a = "ten", "width"_a = 404, "height"_a = 404,
            "threshold"_a = 25, "wiggle"_a = 0, "selection"_a = "roulette", py::kw_only(), "pictures"_a = true);
  world.def("step", &Step, "n"_a = 1,
            "Runs n steps (default 1). Other Python threads run meanwhile; Ctrl-C stops it between two steps, "
            "with the steps done kept.");
  world.def_property_readonly(
      "steps", [](TPyWorld& w) { return Locked(w, [](TPyWorld& l) { return l.World->StepCount; }); }, "Steps since the set-up.");
  world.def_property_readonly(
      "marked", [](TPyWorld& w) { return Locked(w, [](TPyWorld& l) { return static_cast<int>(l.World->LastMarked); }); },
      "The marked count of the last step: cells above the base level 1 before it decayed them.");
  world.def_property_readonly(
      "series",
      [](TPyWorld& w) {
        const auto lock = LockWorld(w);
        return CopyToArray(w.Series);
      },
      "Every step's marked count since the set-up, a copy as int32 (the runner's --csv column marked).");
  world.def_property_readonly("chemical", &ChemicalView,
                              "The live chemical grid, a read-only int32 view of shape (rows, cols) without a "
                              "copy: it shows every later step's values.");
  world.def_property_readonly("agents", &Agents,
                              "The agents now, a dict of int32 arrays grid_x, grid_y, kind, heading, step_x, "
                              "step_y (the runner's --agents-out columns); a copy.");
  world.def("picture", &Picture,
            "The picture after the last step, uint8 of shape (height, width, 3): the pixels of the runner's --png.");
  world.def("paint", &Paint, "x"_a, "y"_a, "button"_a = "left",
            "Paints as the window's mouse does at pixel (x, y): the left button raises the cell there to 255 "
            "units of chemical, the right one sets it back to the base level. Off the grid nothing happens.");
  world.def_property_readonly("cols", [](TPyWorld& w) { return w.World->Cols; }, "Columns of cells.");
  world.def_property_readonly("rows", [](TPyWorld& w) { return w.World->Rows; }, "Rows of cells.");
  world.def_property_readonly("seed", [](TPyWorld& w) { return w.Seed; }, "The seed, or None for the clock.");
  world.def_property(
      "threshold", [](TPyWorld& w) { return Locked(w, [](TPyWorld& l) { return l.Controls.AngleThreshold; }); },
      [](TPyWorld& w, py::handle v) { SetControl(w, Parameter("threshold"), v); },
      "The angle threshold in degrees, 0 to 180; from the next step on.");
  world.def_property(
      "wiggle", [](TPyWorld& w) { return Locked(w, [](TPyWorld& l) { return l.Controls.Wiggle; }); },
      [](TPyWorld& w, py::handle v) { SetControl(w, Parameter("wiggle"), v); },
      "The wiggle threshold in degrees, 0 to 180; from the next step on.");
  world.def_property(
      "selection",
      [](TPyWorld& w) {
        return Locked(w, [](TPyWorld& l) {
          return std::string(l.Controls.SelectionMode == kHillClimbing ? "hill" : "roulette");
        });
      },
      [](TPyWorld& w, py::handle v) { SetControl(w, Parameter("selection"), v); },
      "How an agent picks among the sensed cells, \"roulette\" or \"hill\"; from the next step on.");
  world.def("__repr__", [](TPyWorld& w) {
    const auto lock = LockWorld(w);
    return "<torvella.World " + std::to_string(w.World->Cols) + " x " + std::to_string(w.World->Rows) + " cells, " +
           std::to_string(w.World->Agents.size()) + " agents, " + std::to_string(w.World->StepCount) + " steps>";
  });
}

}  // namespace torvella::python
