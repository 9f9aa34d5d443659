#include "world_binding.h"

#include <pybind11/eval.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "arguments.h"
#include "model/png_writer.h"
#include "model/live_world.h"
#include "model/raster_presentation.h"
#include "model/world.h"
#include "lab/run_meter.h"
#include "lab/series_beside.h"
#include "lab/trails.h"

namespace torvella::python {

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

// How often a long step(n), or a wait for a world another thread steps,
// looks for Ctrl-C; taking the interpreter's lock at every step would cost
// more than a small world's step.
constexpr auto kSignalCheckEvery = std::chrono::milliseconds(20);
// Recorded steps in one call from which their trails are grouped beside
// it: fewer would not repay starting a thread.
constexpr long long kRecordedBeside = 64;
// A call of this many steps or more lowers the marked cells lazily.
constexpr long long kLazilyFrom = 64;

// A seed from the clock, drawn once: the world is then the fixed-seed world
// of that seed, so World(w.seed) builds it again.
std::uint32_t ClockSeed() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// Room for the marked counts of a world's steps. It is not cleared: only
// the counts written are ever read, so memory the system hands out is
// touched only as the steps fill it.
struct TCounts {
  TCounts() = default;
  TCounts(const TCounts&) = delete;
  TCounts& operator=(const TCounts&) = delete;
  ~TCounts() { std::free(Data); }

  // Room for `capacity` counts, those held kept; std::bad_alloc when there
  // is no more memory.
  void Grow(std::size_t capacity) {
    void* grown = std::realloc(Data, capacity * sizeof(std::int32_t));
    if (!grown) throw std::bad_alloc();
    Data = static_cast<std::int32_t*>(grown);
    Capacity = capacity;
  }

  std::int32_t* Data = nullptr;
  std::size_t Capacity = 0;
};

// One world as the runner builds it, with the picture layers of --png when
// pictures are kept and every step's marked count.
class TPyWorld {
 public:
  TPyWorld(const TSetup& setup, const TStepControls& controls, std::uint32_t seed, bool pictures)
      : Live(setup, controls, seed, pictures) {}

  TWorld& World() { return Live.World(); }
  const TWorld& World() const { return Live.World(); }

  // Room for one more count; out of memory, the step is not taken. Only
  // positions beyond every view are ever written, so a view never
  // changes; a view of the old room keeps it, and the counts are copied
  // to new room. Without one the room grows in place, or the system moves
  // its pages without a copy: the series never holds its counts twice.
  void Reserve() {
    if (SeriesLength < Series->Capacity) return;
    const std::size_t capacity = std::max<std::size_t>(4096, 2 * SeriesLength);
    // No view can be made meanwhile: views are made with the world locked.
    if (Series.use_count() == 1) {
      Series->Grow(capacity);
      return;
    }
    auto grown = std::make_shared<TCounts>();
    grown->Grow(capacity);
    std::copy_n(Series->Data, SeriesLength, grown->Data);
    Series = std::move(grown);
  }
  void Record(int marked) { Series->Data[SeriesLength++] = marked; }

  // The measures after step `step`, as a runner's series row: at once, or
  // with the trails grouped beside the run.
  void RecordMeasures(long long step, lab::TSeriesBeside* beside) {
    if (beside) {
      lab::MeasureStepBeside(*beside, step, World(), static_cast<int>(World().LastMarked));
      return;
    }
    Keep({step, lab::MeasureStep(World(), World().LastMarked, Surveyor)});
  }
  void Keep(const lab::TSeriesRow& row) {
    const lab::TStepMeasures& m = row.Measures;
    History.push_back({row.Step, m.Marked, m.Trails, m.Largest, m.AgentsOnTrails, m.TotalChemical});
  }

  // Held while the world is changed or read as a whole. It is only ever
  // waited for with the interpreter's lock released, so a thread stepping
  // a world and taking that lock to look for Ctrl-C cannot deadlock with a
  // thread waiting for the world.
  std::timed_mutex Mutex;
  // Whether `chemical` was ever handed out: its view shows the stored
  // values, so from then on the world lowers at every pass. Set by any
  // thread, without the world's lock.
  std::atomic<bool> ChemicalShown{false};
  std::shared_ptr<TCounts> Series = std::make_shared<TCounts>();
  std::size_t SeriesLength = 0;
  // The history of measures, every RecordEvery steps (0: none kept).
  long long RecordEvery = 0;
  std::vector<std::array<long long, 6>> History;
  lab::TTrailSurveyor Surveyor;
  // The world, its seed, set-up, controls and picture, and what was done
  // to it since, from which a copy replays it.
  TLiveWorld Live;
};

// Where a World object keeps its world. Every method takes self as a
// plain handle and comes here, since pybind11's own conversion would hand
// over uninitialised memory for an object that World.__new__ made without
// __init__.
py::detail::value_and_holder Holder(py::handle self) {
  const auto* type = py::detail::get_type_info(typeid(TPyWorld));
  if (!PyObject_TypeCheck(self.ptr(), type->type)) throw py::type_error("not a torvella.World");
  return reinterpret_cast<py::detail::instance*>(self.ptr())->get_value_and_holder(type);
}

// The world behind self; TypeError for one that was never set up.
TPyWorld& Self(py::handle self) {
  auto v_h = Holder(self);
  if (!v_h.holder_constructed()) throw py::type_error("this World was never set up: build one with World(...)");
  return *static_cast<TPyWorld*>(v_h.value_ptr());
}

std::unique_lock<std::timed_mutex> LockWorld(TPyWorld& w) {
  std::unique_lock lock(w.Mutex, std::try_to_lock);
  while (!lock.owns_lock()) {
    {
      const py::gil_scoped_release nogil;
      if (lock.try_lock_for(kSignalCheckEvery)) break;
    }
    // Another thread steps the world: Ctrl-C still ends the wait.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
  return lock;
}

// f(world) with the world locked.
template <class F>
auto Locked(py::handle p, F f) {
  TPyWorld& w = Self(p);
  const auto lock = LockWorld(w);
  return f(w);
}

// World()'s arguments: the seed, the world's parameters, then the keywords.
std::vector<std::string> WorldArguments() {
  std::vector<std::string> names = {"seed"};
  for (const torvella::TParameter* p : WorldParameters()) names.push_back(p->Column);
  names.insert(names.end(), {"pictures", "record_every"});
  return names;
}

constexpr long long kMaxCount = 2147483647LL;
const std::string kCountFromOne = "a whole number from 1 to 2147483647";
const std::string kCountFromZero = "a whole number from 0 to 2147483647";

// A seed as World() takes it, not None.
std::uint32_t SeedFromPython(py::handle seed) {
  const torvella::TParameter& p = torvella::Parameter(EParameter::kSeed);
  return static_cast<std::uint32_t>(WholeInRange(p.Column, seed, p.Low, p.High, Accepts(p)));
}

// The world the values (in the order of WorldParameters) describe. Each
// value is checked in the order of the arguments, the first refused one
// named; then the set-up as a whole.
std::unique_ptr<TPyWorld> MakeWorld(py::handle seed, const std::vector<py::handle>& values, bool pictures,
                                    py::handle recordEvery = py::none()) {
  const long long every =
      recordEvery.is_none() ? 0 : WholeInRange("record_every", recordEvery, 1, kMaxCount, kCountFromOne);
  const std::uint32_t drawn = seed.is_none() ? ClockSeed() : SeedFromPython(seed);
  TSetup setup;
  TStepControls controls;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const torvella::TParameter& p = *WorldParameters()[i];
    SetParameter(p, ParameterFromPython(p, values[i]), setup, controls);
  }
  if (auto why = TWorld::CheckSetup(setup)) {
    std::string names;
    for (const EParameter id : {EParameter::kWidth, EParameter::kHeight, EParameter::kCellSize})
      names += (names.empty() ? "" : ", ") + std::string(torvella::Parameter(id).Column);
    throw py::value_error(names + ": " + *why);
  }
  // A large world takes a while to build; other threads run meanwhile.
  const py::gil_scoped_release nogil;
  auto world = std::make_unique<TPyWorld>(setup, controls, drawn, pictures);
  world->RecordEvery = every;
  return world;
}

// The steps of a world, the GIL released; Ctrl-C ends them between two
// steps, with the steps done kept (and logged).
void RunSteps(TPyWorld& w, long long steps) {
  const py::gil_scoped_release nogil;
  auto checked = std::chrono::steady_clock::now();
  long long done = 0;
  // A call that records many steps groups their trails on a thread beside
  // it, where the machine has a core to spare; the thread lasts the call,
  // and the history is whole when the call returns, by an error too.
  std::optional<lab::TSeriesBeside> beside;
  if (w.RecordEvery > 0 && steps / w.RecordEvery >= kRecordedBeside && lab::TSeriesBeside::Available()) {
    beside.emplace([&w](const lab::TSeriesRow& row) { w.Keep(row); });
  }
  // A long call lowers the marked cells lazily (see TWorld::DecayLazily),
  // unless the live view of the chemical was handed out, and settles the
  // levels whenever Python code may run: before it returns (by an error
  // too) and before each look for Ctrl-C, whose handlers may read them. A
  // short call would spend more settling than it saves.
  bool lazily = steps >= kLazilyFrom && !w.ChemicalShown.load(std::memory_order_relaxed);
  w.World().DecayLazily(lazily);
  const auto finish = [&] {
    w.World().DecayLazily(false);
    if (beside) beside->Flush();
    // A call of no steps is kept too, so that a copy replays the same calls.
    if (done == 0) w.Live.NoteNoSteps();
  };
  try {
    for (; done < steps;) {
      if (lazily && w.ChemicalShown.load(std::memory_order_relaxed)) {
        // Another thread took the view: from the next step on it shows levels.
        lazily = false;
        w.World().DecayLazily(false);
      }
      w.Reserve();
      const long long step = w.World().StepCount;
      w.Record(w.Live.Step());
      if (w.RecordEvery > 0 && step % w.RecordEvery == 0) w.RecordMeasures(step, beside ? &*beside : nullptr);
      ++done;
      if (done == steps) break;
      const auto now = std::chrono::steady_clock::now();
      if (now - checked < kSignalCheckEvery) continue;
      checked = now;
      // Between two steps: the world is whole, and what was done stays done.
      w.World().SettleChemical();
      const py::gil_scoped_acquire gil;
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void Step(py::handle p, py::handle n) {
  TPyWorld& w = Self(p);
  // The runner's range for --steps.
  const long long steps = WholeInRange("n", n, 0, kMaxCount, kCountFromZero);
  if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  const auto lock = LockWorld(w);
  RunSteps(w, steps);
}

// A read-only view of the live chemical grid, (rows, cols), kept alive by
// the world. The strides follow the store's indexing, whatever its layout.
py::array ChemicalView(py::object self) {
  TPyWorld& w = Self(self);
  w.ChemicalShown.store(true, std::memory_order_relaxed);
  const TCellStore& store = w.World().CellStore;
  constexpr auto kItem = static_cast<py::ssize_t>(sizeof(std::int32_t));
  const py::ssize_t rowStride = (store.Index(0, 1) - store.Index(0, 0)) * kItem;
  const py::ssize_t columnStride = (store.Index(1, 0) - store.Index(0, 0)) * kItem;
  py::array_t<std::int32_t> view({static_cast<py::ssize_t>(w.World().Rows), static_cast<py::ssize_t>(w.World().Cols)},
                                 {rowStride, columnStride}, store.Chemical.data(), self);
  py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return view;
}

// The marked counts so far, read-only and without a copy: the view holds
// the buffer it shows, which the world never writes below its length.
py::array SeriesView(py::handle p) {
  TPyWorld& w = Self(p);
  const auto lock = LockWorld(w);
  auto* keep = new std::shared_ptr<TCounts>(w.Series);
  const py::capsule owner(keep, [](void* k) { delete static_cast<std::shared_ptr<TCounts>*>(k); });
  py::array_t<std::int32_t> view(static_cast<py::ssize_t>(w.SeriesLength), (*keep)->Data, owner);
  py::detail::array_proxy(view.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return view;
}

template <class T>
py::array_t<T> CopyToArray(const std::vector<T>& values) {
  py::array_t<T> a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

py::dict Agents(py::handle p) {
  return Locked(p, [](TPyWorld& w) {
    const std::vector<TAgent>& agents = w.World().Agents;
    const auto column = [&](auto field) {
      std::vector<std::int32_t> v(agents.size());
      for (std::size_t i = 0; i < agents.size(); ++i) v[i] = (agents[i].*field)();
      return CopyToArray(v);
    };
    return py::dict("grid_x"_a = column(&TAgent::GridX), "grid_y"_a = column(&TAgent::GridY),
                    "kind"_a = column(&TAgent::Kind), "heading"_a = column(&TAgent::Heading),
                    "step_x"_a = column(&TAgent::StepX), "step_y"_a = column(&TAgent::StepY));
  });
}

TRasterImage Composed(TPyWorld& w) {
  if (!w.Live.Picture()) {
    throw py::value_error(
        "this world keeps no picture: it was built with pictures=False; build it with pictures=True (the default) "
        "to draw one");
  }
  const auto lock = LockWorld(w);
  return w.Live.Picture()->ComposedPicture();
}

py::array_t<std::uint8_t> Picture(py::handle p) { return RgbArray(Composed(Self(p))); }

// The picture as the runner's --png file, for a notebook; None without
// pictures, so that the notebook falls back to the repr.
py::object Png(py::handle p) {
  TPyWorld& w = Self(p);
  if (!w.Live.Picture()) return py::none();
  std::ostringstream png;
  WritePng(Composed(w), png);
  return py::bytes(png.str());
}

bool LeftButton(py::handle button) {
  const std::string which = WordText("button", button);
  if (which != "left" && which != "right") {
    throw py::value_error("button: '" + which + "' is not accepted; it takes left or right");
  }
  return which == "left";
}

void Paint(py::handle p, py::handle x, py::handle y, py::handle button) {
  TPyWorld& w = Self(p);
  const auto pixelX = WholeValue("x", x), pixelY = WholeValue("y", y);
  const bool left = LeftButton(button);
  // A position beyond the int range is off the grid like any other.
  const auto onInts = [](const std::optional<long long>& v) { return v && *v >= INT_MIN && *v <= INT_MAX; };
  if (!onInts(pixelX) || !onInts(pixelY)) return;
  const auto lock = LockWorld(w);
  // Off the grid nothing happens, as in the window.
  w.Live.Paint(static_cast<int>(*pixelX), static_cast<int>(*pixelY), left);
}

// A cell (column, row) of the world's grid; ValueError for one off it.
std::pair<long long, long long> CellFromPython(const TPyWorld& w, py::handle column, py::handle row) {
  const auto within = [](const std::optional<long long>& v, long long last) { return v && *v >= 0 && *v <= last; };
  const auto c = WholeValue("column", column);
  if (!within(c, w.World().Cols - 1)) throw py::value_error("column: it takes 0 to " + std::to_string(w.World().Cols - 1) + ", the grid's columns");
  const auto r = WholeValue("row", row);
  if (!within(r, w.World().Rows - 1)) throw py::value_error("row: it takes 0 to " + std::to_string(w.World().Rows - 1) + ", the grid's rows");
  return {*c, *r};
}

void PaintCell(py::handle p, py::handle column, py::handle row, py::handle button) {
  TPyWorld& w = Self(p);
  const auto lock = LockWorld(w);
  const auto [c, r] = CellFromPython(w, column, row);
  w.Live.PaintCell(static_cast<int>(c), static_cast<int>(r), LeftButton(button));
}

// A step control, checked as the runner's option is, from the next step on.
void SetControl(py::handle p, EParameter id, py::handle value) {
  TPyWorld& w = Self(p);
  const torvella::TParameter& parameter = torvella::Parameter(id);
  const int v = ParameterFromPython(parameter, value);
  const auto lock = LockWorld(w);
  w.Live.SetControl(id, v);
}

std::string SelectionName(int mode) { return mode == kHillClimbing ? "hill" : "roulette"; }

// The six measures of the world as it stands, as a run's series records
// them after a step.
py::dict Measures(py::handle p) {
  return Locked(p, [](TPyWorld& w) {
    std::vector<int> cells;
    lab::AgentCells(w.World(), cells);
    lab::TTrailSurveyor surveyor;
    const lab::TTrailSurvey& s =
        surveyor.Survey(w.World().CellStore.Chemical, w.World().Cols, w.World().Rows, kBaseChemical, cells);
    return py::dict("marked"_a = static_cast<int>(w.World().LastMarked),
                    "trails"_a = s.Trails.size(), "largest_trail"_a = s.Largest,
                    "agents_on_trails"_a = s.AgentsOnTrails, "total_chemical"_a = s.TotalChemical);
  });
}

// A World's state is (seed, parameters, pictures, events, record_every):
// the constructor's arguments, the controls among them as they were when
// it was built, and each change since as the call that made it, by that
// call's name: ("step", n), ("threshold", 40), ("selection", "hill"),
// ("paint_cell", column, row, "left"). FromState checks every value as the
// constructor and those calls do, then replays the calls.
constexpr const char* kStepEvent = "step";
constexpr const char* kPaintEvent = "paint_cell";
const std::string kStateShape = "(seed, parameters, pictures, events, record_every)";

std::string TypeName(py::handle value) { return py::str(py::type::handle_of(value).attr("__name__")); }

py::tuple EventTuple(const TJournalEvent& e) {
  switch (e.Kind) {
    case TJournalEvent::EKind::kSteps: return py::make_tuple(kStepEvent, e.Steps);
    case TJournalEvent::EKind::kPaint: return py::make_tuple(kPaintEvent, e.Column, e.Row, e.Left ? "left" : "right");
    case TJournalEvent::EKind::kControl: break;
  }
  const torvella::TParameter& p = torvella::Parameter(e.Control);
  return py::make_tuple(p.Column, ParameterObject(p, e.Value));
}

py::tuple State(py::handle p) {
  return Locked(p, [](TPyWorld& w) {
    py::list events;
    for (const TJournalEvent& e : w.Live.Journal().Events()) events.append(EventTuple(e));
    py::dict world;
    for (const torvella::TParameter* p : WorldParameters())
      world[p->Column] = ParameterObject(*p, ParameterValue(*p, w.Live.Setup(), w.Live.InitialControls()));
    return py::make_tuple(w.Live.Seed(), world, w.Live.Picture() != nullptr, events,
                          w.RecordEvery > 0 ? py::object(py::int_(w.RecordEvery)) : py::object(py::none()));
  });
}

// The parameters of a state in the order of WorldParameters; ValueError
// for one missing or one World() does not take.
std::vector<py::handle> StateParameters(py::handle given) {
  if (!PyDict_Check(given.ptr()))
    throw py::type_error("World state: the parameters must be a dict, not " + TypeName(given));
  const auto parameters = py::reinterpret_borrow<py::dict>(given);
  std::vector<py::handle> values;
  for (const torvella::TParameter* p : WorldParameters()) {
    if (!parameters.contains(p->Column))
      throw py::value_error("World state: the parameters lack '" + std::string(p->Column) + "'");
    values.push_back(parameters[p->Column]);
  }
  // Every name is one of those above, each once: as many as they are.
  if (values.size() != parameters.size()) {
    for (const auto& [key, value] : parameters) {
      bool known = false;
      for (const torvella::TParameter* p : WorldParameters())
        known = known || (py::isinstance<py::str>(key) && key.cast<std::string>() == p->Column);
      if (!known) {
        throw py::value_error("World state: the parameters hold " + Printable(py::repr(key).cast<std::string>()) +
                              ", which World() does not take");
      }
    }
  }
  return values;
}

// The state's events, each checked as the call it stands for checks its
// arguments (w: the world they will change, as built), and the steps
// they add up to within what a world counts.
std::vector<TJournalEvent> StateEvents(const TPyWorld& w, py::handle given) {
  if (!PyList_Check(given.ptr()))
    throw py::type_error("World state: the events must be a list, not " + TypeName(given));
  std::vector<TJournalEvent> events;
  long long steps = w.World().StepCount;
  long long number = 0;
  for (const py::handle item : py::reinterpret_borrow<py::list>(given)) {
    const std::string which = "World state: event " + std::to_string(++number);
    if (!PyTuple_Check(item.ptr()) || PyTuple_GET_SIZE(item.ptr()) == 0 ||
        !py::isinstance<py::str>(item[py::int_(0)])) {
      throw py::type_error(which + " must be a tuple (call, arguments...), not " +
                           Printable(py::repr(item).cast<std::string>()));
    }
    const auto event = py::reinterpret_borrow<py::tuple>(item);
    // A name that is no UTF-8 (a lone surrogate) names no call either.
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(event[0].ptr(), &size);
    if (!utf8) PyErr_Clear();
    const std::string kind = utf8 ? std::string(utf8, static_cast<std::size_t>(size)) : std::string();
    const auto arity = [&](std::size_t n) {
      if (event.size() != n)
        throw py::value_error(which + ", " + Printable(kind) + ", must have " + std::to_string(n) + " items, not " +
                              std::to_string(event.size()));
    };
    if (kind == kStepEvent) {
      arity(2);
      const long long n = WholeInRange("n", event[1], 0, kMaxCount, kCountFromZero);
      steps += n;
      if (steps > INT_MAX)
        throw py::value_error("World state: its steps go past step " + std::to_string(INT_MAX) +
                              ", the last a World counts");
      events.push_back({TJournalEvent::EKind::kSteps, n});
    } else if (kind == kPaintEvent) {
      arity(4);
      const auto [column, row] = CellFromPython(w, event[1], event[2]);
      TJournalEvent paint{TJournalEvent::EKind::kPaint};
      paint.Column = static_cast<int>(column);
      paint.Row = static_cast<int>(row);
      paint.Left = LeftButton(event[3]);
      events.push_back(paint);
    } else if (const torvella::TParameter* p = torvella::FindParameter(kind, true);
               p && p->ControlsField && kind == p->Column) {
      arity(2);
      TJournalEvent control{TJournalEvent::EKind::kControl};
      control.Control = p->Id;
      control.Value = ParameterFromPython(*p, event[1]);
      events.push_back(control);
    } else {
      throw py::value_error(which + " is no call a World replays: " +
                            Printable(py::repr(event[0]).cast<std::string>()));
    }
  }
  return events;
}

std::unique_ptr<TPyWorld> FromState(py::handle given) {
  if (!PyTuple_Check(given.ptr()))
    throw py::type_error("World state must be a tuple " + kStateShape + ", not " + TypeName(given));
  const auto state = py::reinterpret_borrow<py::tuple>(given);
  if (state.size() != 5)
    throw py::value_error("World state: a tuple " + kStateShape + " has 5 items, not " + std::to_string(state.size()));
  const std::vector<py::handle> values = StateParameters(state[1]);
  if (!PyBool_Check(state[2].ptr()))
    throw py::type_error("World state: pictures must be True or False, not " + TypeName(state[2]));
  // The seed the world was built with, never one from the clock.
  SeedFromPython(state[0]);
  auto w = MakeWorld(state[0], values, state[2].ptr() == Py_True, state[4]);
  // Every event is checked before the first is replayed.
  for (const TJournalEvent& e : StateEvents(*w, state[3])) {
    switch (e.Kind) {
      case TJournalEvent::EKind::kSteps: RunSteps(*w, e.Steps); break;
      case TJournalEvent::EKind::kPaint: w->Live.PaintCell(e.Column, e.Row, e.Left); break;
      case TJournalEvent::EKind::kControl: w->Live.SetControl(e.Control, e.Value); break;
    }
  }
  return w;
}

// pictures=: True or False (numpy's bools too), nothing else.
bool PicturesFromPython(py::handle value) {
  const int truth = PyBool_Check(value.ptr()) || IsNumpyBool(value) ? PyObject_IsTrue(value.ptr()) : -1;
  if (truth < 0) throw py::type_error("pictures must be True or False, not " + TypeName(value));
  return truth == 1;
}

// World.__init__, taking the place of pybind11's: it refuses to build a
// second world into an object that has one. Its arguments are read here
// rather than by pybind11, so that their names, order and defaults come
// from the parameter table alone (WorldArguments) and a mistake reads as
// Python's own: the seed and the world's parameters by position or by
// keyword, pictures and record_every by keyword only.
void Init(py::handle self, const py::args& args, const py::kwargs& keywords) {
  const std::vector<std::string> names = WorldArguments();
  const std::size_t positional = names.size() - 2;
  if (args.size() > positional) {
    throw py::type_error("World() takes at most " + std::to_string(positional) + " positional arguments (" +
                         std::to_string(args.size()) + " given)");
  }
  RefuseUnknownKeywords("World()", keywords, names);
  std::vector<py::handle> given(names.size());
  for (std::size_t i = 0; i < args.size(); ++i) given[i] = args[i];
  for (const auto& [key, value] : keywords) {
    const auto at = static_cast<std::size_t>(std::find(names.begin(), names.end(), py::str(key).cast<std::string>()) -
                                             names.begin());
    if (given[at]) throw py::type_error("World() got multiple values for argument '" + names[at] + "'");
    given[at] = value;
  }
  std::vector<py::object> values;
  for (std::size_t i = 0; i < WorldParameters().size(); ++i) {
    const py::handle value = given[1 + i];
    values.push_back(value ? py::reinterpret_borrow<py::object>(value) : ParameterDefault(*WorldParameters()[i]));
  }
  const bool pictures = given[positional] ? PicturesFromPython(given[positional]) : true;
  const py::handle recordEvery = given[positional + 1] ? given[positional + 1] : py::none();
  auto v_h = Holder(self);
  if (v_h.holder_constructed()) {
    throw py::type_error("World.__init__ builds a world once; this World has one already (build a new World)");
  }
  auto world = MakeWorld(given[0] ? given[0] : py::none(), {values.begin(), values.end()}, pictures, recordEvery);
  v_h.value_ptr() = world.release();
  v_h.type->init_instance(v_h.inst, nullptr);
}

// inspect.signature(World), from the same table: the seed and the world's
// parameters by position or keyword, then the keyword-only ones.
py::object WorldSignature() {
  const py::module_ inspect = py::module_::import("inspect");
  const py::object parameter = inspect.attr("Parameter");
  const py::object either = parameter.attr("POSITIONAL_OR_KEYWORD"), keyword = parameter.attr("KEYWORD_ONLY");
  py::list parameters;
  parameters.append(parameter("seed", either, "default"_a = py::none()));
  for (const torvella::TParameter* p : WorldParameters())
    parameters.append(parameter(p->Column, either, "default"_a = ParameterDefault(*p)));
  parameters.append(parameter("pictures", keyword, "default"_a = true));
  parameters.append(parameter("record_every", keyword, "default"_a = py::none()));
  return inspect.attr("Signature")(parameters);
}

}  // namespace

namespace {

// ", threshold=40" in a world's repr: the control by its keyword.
std::string Named(EParameter id, const std::string& value) {
  return std::string(", ") + torvella::Parameter(id).Column + "=" + value;
}

// What a world shows: its step count, series, chemical, agents, measures
// and their history, and its picture.
void DefineReadings(py::class_<TPyWorld>& world) {
  world.def_property_readonly(
      "steps", [](py::handle p) { return Locked(p, [](TPyWorld& l) { return l.World().StepCount; }); },
      "Steps since the set-up.");
  world.def_property_readonly(
      "marked", [](py::handle p) { return Locked(p, [](TPyWorld& l) { return static_cast<int>(l.World().LastMarked); }); },
      "The marked count of the last step: cells above the base level 1 before it decayed them.");
  world.def_property_readonly("series", &SeriesView,
                              "Every step's marked count since the set-up (the runner's --csv column marked): a "
                              "read-only int32 array, not copied; later steps do not change it.");
  world.def_property_readonly("chemical", &ChemicalView,
                              "The live chemical grid, a read-only int32 view of shape (rows, cols) without a "
                              "copy: it shows every later step's values.");
  world.def_property_readonly(
      "agents", &Agents,
      "The agents now, a dict of int32 arrays (the runner's --agents-out columns), a copy: grid_x and grid_y, the "
      "cell (column, row) the agent stands on; kind, 0 or 1, drawn at random when the agent is placed (no rule "
      "reads it); heading, in whole degrees from 0 to 360, clockwise on screen from the direction of growing x "
      "(90 points down); step_x and step_y, the move of its last step in cells.");
  world.def("measures", &Measures, R"(measures(self)
--

The measures of the world as it stands.

Returns
-------
dict
    step, marked, trails, largest_trail, agents_on_trails, total_chemical.)");
  world.def_property_readonly(
      "history",
      [](py::handle p) {
        std::vector<std::array<long long, 6>> rows;
        Locked(p, [&](TPyWorld& w) {
          if (w.RecordEvery == 0) {
            throw py::value_error("this world keeps no history: build it with record_every=K");
          }
          rows = w.History;
          return 0;
        });
        const auto& names = lab::kSeriesColumns;
        py::dict columns;
        for (std::size_t c = 0; c < std::size(names); ++c) {
          py::array_t<long long> values(static_cast<py::ssize_t>(rows.size()));
          for (std::size_t r = 0; r < rows.size(); ++r) values.mutable_data()[r] = rows[r][c];
          columns[names[c]] = values;
        }
        return py::module_::import("pandas").attr("DataFrame")(columns);
      },
      "The measures kept with record_every=K, a DataFrame with the columns of the runner's --csv (step, marked, "
      "trails, largest_trail, agents_on_trails, total_chemical), a row after steps 0, K, 2K, ...");
  world.def("picture", &Picture, R"(picture(self)
--

The picture after the last step: the pixels of the runner's --png.

Returns
-------
numpy.ndarray
    uint8 of shape (height, width, 3).

Raises
------
ValueError
    The world was built with pictures=False.)");
  world.def("_repr_png_", &Png, "_repr_png_(self)\n--\n\nThe picture as PNG bytes, for notebooks (None without pictures).");
}

// Painting, the world's size and drawing, its step controls, and repr.
void DefinePaintingAndControls(py::class_<TPyWorld>& world) {
  world.def("paint", &Paint, "x"_a, "y"_a, "button"_a = "left", R"(paint(self, x, y, button='left')
--

Paints as the window's mouse does at pixel (x, y).

The pixel's cell is (round(x / cell_size), round(y / cell_size)). The left
button raises it to 255 units of chemical, the right one sets it back to
the base level. Off the grid nothing happens.)");
  world.def("paint_cell", &PaintCell, "column"_a, "row"_a, "button"_a = "left",
            R"(paint_cell(self, column, row, button='left')
--

Paints cell (column, row), as chemical[row, column] indexes it: the left
button raises it to 255 units, the right one sets it back to the base
level. ValueError for a cell off the grid.)");
  world.def_property_readonly("cols", [](py::handle p) { return Self(p).World().Cols; }, "Columns of cells.");
  world.def_property_readonly("rows", [](py::handle p) { return Self(p).World().Rows; }, "Rows of cells.");
  world.def_property_readonly("cell_size", [](py::handle p) { return Self(p).Live.Setup().CellSize; }, "Cell side in pixels.");
  world.def_property_readonly("width", [](py::handle p) { return Self(p).Live.Setup().Width; }, "Drawing width in pixels.");
  world.def_property_readonly("height", [](py::handle p) { return Self(p).Live.Setup().Height; }, "Drawing height in pixels.");
  world.def_property_readonly(
      "centres", [](py::handle p) { return std::string(Self(p).Live.Setup().TenCentres ? "ten" : "one"); },
      "\"ten\" random centre cells or \"one\" in the middle.");
  world.def_property_readonly("seed", [](py::handle p) { return Self(p).Live.Seed(); },
                              "The seed; for World(None), the one drawn from the clock.");
  // What a control is and takes ("roulette or hill": its words).
  const auto ControlDoc = [](EParameter id) {
    const torvella::TParameter& p = torvella::Parameter(id);
    return ParameterWhat(p) + (p.Words.empty() ? "" : ", " + Accepts(p)) + "; from the next step on.";
  };
  world.def_property(
      torvella::Parameter(EParameter::kThreshold).Column,
      [](py::handle p) { return Locked(p, [](TPyWorld& l) { return l.Live.Controls().AngleThreshold; }); },
      [](py::handle p, py::handle v) { SetControl(p, EParameter::kThreshold, v); },
      ControlDoc(EParameter::kThreshold).c_str());
  world.def_property(
      torvella::Parameter(EParameter::kWiggle).Column,
      [](py::handle p) { return Locked(p, [](TPyWorld& l) { return l.Live.Controls().Wiggle; }); },
      [](py::handle p, py::handle v) { SetControl(p, EParameter::kWiggle, v); },
      ControlDoc(EParameter::kWiggle).c_str());
  world.def_property(
      torvella::Parameter(EParameter::kSelection).Column,
      [](py::handle p) { return Locked(p, [](TPyWorld& l) { return SelectionName(l.Live.Controls().SelectionMode); }); },
      [](py::handle p, py::handle v) { SetControl(p, EParameter::kSelection, v); },
      ControlDoc(EParameter::kSelection).c_str());
  world.def("__repr__", [](py::handle p) {
    if (!Holder(p).holder_constructed()) return std::string("<torvella.World, not set up>");
    return Locked(p, [](TPyWorld& w) {
      const TSetup& s = w.Live.Setup();
      return "<torvella.World seed=" + std::to_string(w.Live.Seed()) + ", " + std::to_string(s.Width) + " x " +
             std::to_string(s.Height) + " pixels, " + std::to_string(w.World().Cols) + " x " +
             std::to_string(w.World().Rows) + " cells of " + std::to_string(s.CellSize) + ", " +
             std::to_string(w.World().Agents.size()) + " agents, centres=" + (s.TenCentres ? "ten" : "one") +
             Named(EParameter::kThreshold, std::to_string(w.Live.Controls().AngleThreshold)) +
             Named(EParameter::kWiggle, std::to_string(w.Live.Controls().Wiggle)) +
             Named(EParameter::kSelection, SelectionName(w.Live.Controls().SelectionMode)) +
             ", step " + std::to_string(w.World().StepCount) + ">";
    });
  });
}

void DefineCopying(py::module_& m, py::class_<TPyWorld>& world) {
  // Pickling and copying rebuild the world from its seed and replay what
  // was done to it, which gives exactly the same state (and costs the time
  // of the steps replayed).
  world.def_static("_from_state", [](py::handle state) { return FromState(state); });
  // A function of Python's, which pickle finds by its name (a function of
  // pybind11's it cannot).
  py::exec("def _world_from_state(state):\n    return World._from_state(state)\n", m.attr("__dict__"));
  world.def("__reduce__", [m](py::handle p) {
    return py::make_tuple(m.attr("_world_from_state"), py::make_tuple(State(p)));
  });
  world.def("__copy__", [](py::handle p) { return FromState(State(p)); });
  world.def("__deepcopy__", [](py::handle p, py::handle) { return FromState(State(p)); });
}

}  // namespace

void DefineWorld(py::module_& m) {
  // The docstrings name, describe and default the world's parameters from
  // their table. pybind11 copies what it is given.
  const std::string worldDoc = R"(One world of walkers on a toroidal grid.

Builds the very world that ``torvella-sim --seed SEED --agents ...`` builds
from the same options, draw for draw.

Parameters
----------
seed : int or None, default None
    The generator's seed, 0 to 4294967295; None draws one from the clock,
    which ``seed`` then tells, so that ``World(w.seed, ...)`` builds it again.
)" + ParameterDocs() + R"(pictures : bool, default True
    Keep the picture layers up to date at every step, as ``--png`` does,
    so that ``picture()`` can be called at any time; False steps faster.
record_every : int or None
    Keep the measures every K steps (after steps 0, K, 2K, ...) for
    ``history``; None keeps none.

Raises
------
TypeError
    An argument of a wrong type, or an unknown keyword.
ValueError
    A bad value, with the runner's message in Python names.
MemoryError
    A world too large for memory.)";
  py::class_<TPyWorld> world(m, "World", worldDoc.c_str());
  const std::string initDoc = "_init_world(self, seed=None, " + ParameterSignature() +
                              ", *, pictures=True, record_every=None)\n--\n\nBuilds the world; see World.";
  // Defined under another name and then made __init__: pybind11 treats a
  // function named __init__ as its own constructor, whose second call it
  // ignores without a word.
  world.def("_init_world", &Init, initDoc.c_str());
  world.attr("__init__") = world.attr("_init_world");
  world.attr("__signature__") = WorldSignature();
  world.def("step", &Step, "n"_a = 1, R"(step(self, n=1)
--

Runs n steps.

Other Python threads run meanwhile; Ctrl-C stops it between two steps,
with the steps done kept.

Parameters
----------
n : int, default 1
    Steps to run, 0 to 2147483647.)");
  DefineReadings(world);
  DefinePaintingAndControls(world);
  DefineCopying(m, world);
}

py::array_t<std::uint8_t> RgbArray(const TRasterImage& image) {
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

}  // namespace torvella::python
