#include "world.h"

// The decay pass has an AVX2 version on x86-64, chosen at run time; every
// other machine (and an x86-64 without AVX2) takes the scalar pass, which
// gives the same cells.
#if defined(__x86_64__) || defined(__i386__)
#define TORVELLA_HAVE_AVX2_PATH 1
#include <immintrin.h>
#else
#define TORVELLA_HAVE_AVX2_PATH 0
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "numeric.h"

namespace torvella {

namespace {

// A rounded bound in 0..360 to its sector: 0-45 is the first, 46-90 the
// second, ..., 316-360 the eighth.
int SectorOfRounded(int degrees) {
  if (degrees < 0 || degrees > 360) degrees = ((degrees % 360) + 360) % 360;
  return std::max(1, (degrees + 44) / 45) - 1;
}

int BoundSector(double bound) {
  TWorld::NormalizeAngle(bound);
  return SectorOfRounded(RoundHalfEven(bound));
}

TSenseWindow ComputeSenseWindow(int heading, int threshold) {
  const int start = BoundSector(static_cast<double>(heading - threshold) - 22.5);
  const int end = BoundSector(static_cast<double>(heading + threshold) - 22.5);
  return {start, ((end - start) % 8 + 8) % 8 + 1};
}

constexpr int kMaxThreshold = kMaxAngle;
constexpr int kMaxHeading = 360;

// Every (heading, threshold) a step meets, worked out once with the exact
// rule: the start sector in the low three bits, the count above them, so
// that the sensing reads one byte.
struct TSenseTable {
  std::array<std::uint8_t, (kMaxThreshold + 1) * (kMaxHeading + 1)> window{};
  TSenseTable() {
    for (int t = 0; t <= kMaxThreshold; ++t) {
      for (int h = 0; h <= kMaxHeading; ++h) {
        const TSenseWindow w = ComputeSenseWindow(h, t);
        window[static_cast<std::size_t>(t * (kMaxHeading + 1) + h)] = static_cast<std::uint8_t>(w.Start | w.Count << 3);
      }
    }
  }
  // The windows of every heading at one threshold, or nothing for a
  // threshold out of the table's range.
  const std::uint8_t* AtThreshold(int threshold) const {
    if (static_cast<unsigned>(threshold) > kMaxThreshold) return nullptr;
    return window.data() + static_cast<std::size_t>(threshold) * (kMaxHeading + 1);
  }
};

// Built once at start-up; the sensing reads it for every agent and step.
const TSenseTable gSenseTable;

inline TSenseWindow LookUpSenseWindow(int heading, int threshold, const std::uint8_t* windows) {
  if (!windows || static_cast<unsigned>(heading) > kMaxHeading) return ComputeSenseWindow(heading, threshold);
  const int w = windows[heading];
  return {w & 7, w >> 3};
}

}  // namespace

TSenseWindow SenseWindow(int heading, int threshold) {
  return LookUpSenseWindow(heading, threshold, gSenseTable.AtThreshold(threshold));
}

TWorld::TWorld(TSeedSource seed) : Generator(seed) {}

void TWorld::SetPresentation(TPresentation* presentation) {
  if (presentation_ && presentation_ != presentation) presentation_->CatchUp();
  // A presentation reads and draws the cells' levels.
  if (presentation) SettleChemical();
  presentation_ = presentation;
}

std::optional<std::string> TWorld::CheckSetup(const TSetup& s) {
  if (s.CellSize < kMinCellSize || s.CellSize > kMaxCellSize) {
    return "the cell size must be " + std::to_string(kMinCellSize) + " to " + std::to_string(kMaxCellSize) +
           ", not " + std::to_string(s.CellSize);
  }
  if (s.AgentCount > kMaxAgents) {
    return "at most " + std::to_string(kMaxAgents) + " agents fit in memory, not " + std::to_string(s.AgentCount);
  }
  if (s.Width < 1 || s.Height < 1 || s.Width > kMaxDrawingSize || s.Height > kMaxDrawingSize) {
    return "the drawing size must be 1 to " + std::to_string(kMaxDrawingSize) + " pixels each way";
  }
  if (RoundHalfEven(static_cast<double>(s.Width) / s.CellSize) < 1 ||
      RoundHalfEven(static_cast<double>(s.Height) / s.CellSize) < 1) {
    return "a drawing of " + std::to_string(s.Width) + " x " + std::to_string(s.Height) +
           " pixels holds no whole cell of size " + std::to_string(s.CellSize) +
           " (each side needs at least half a cell)";
  }
  return std::nullopt;
}

void TWorld::InitWorld(const TSetup& setup) {
  if (held_) throw TWorldError("a world is already held; release it first");
  if (auto why = CheckSetup(setup)) throw TWorldError(*why);

  CellSize = setup.CellSize;
  HalfCell = RoundHalfEven(static_cast<double>(CellSize) / 2.0);
  Cols = RoundHalfEven(static_cast<double>(setup.Width) / CellSize);
  Rows = RoundHalfEven(static_cast<double>(setup.Height) / CellSize);
  Agents.clear();
  CellStore.Resize(Cols, Rows);
  shadesLater_ = false;
  ForgetLazyDecay();
  for (int sector = 0; sector < 8; ++sector) {
    sectorDelta_[sector] = kSectorOffsets[sector].dy * Cols + kSectorOffsets[sector].dx;
  }
  held_ = true;
  if (presentation_) presentation_->CreateLayers();
  CreateCells();
  InitChemicalField(setup.TenCentres);
  CreateAgents(setup.AgentCount);
  if (presentation_) presentation_->EnablePanel();
  StepCount = 0;
  LeftDown = false;
  RightDown = false;
  if (presentation_) presentation_->ResetChart(StepCount);
}

void TWorld::FreeWorld() {
  StepCount = 0;
  Agents.clear();
  Agents.shrink_to_fit();
  if (held_ && presentation_) presentation_->ReleaseLayers();
  CellStore.Clear();
  ForgetLazyDecay();
  held_ = false;
}

void TWorld::CreateCells() {
  for (int row = 0; row < Rows; ++row) {
    for (int column = 0; column < Cols; ++column) {
      Cells[column][row].Create(column * CellSize + HalfCell, row * CellSize + HalfCell, HalfCell, 0);
    }
  }
}

void TWorld::InitChemicalField(bool tenCentres) {
  LastMarked = 0.0;
  Generator.Randomize();
  auto drawCell = [this](TCell cell) {
    if (presentation_) presentation_->DrawCell(cell);
  };
  if (tenCentres) {
    std::array<std::pair<int, int>, 10> centres{};
    for (auto& c : centres) {
      c.first = Generator.Random(Cols);
      c.second = Generator.Random(Rows);
    }
    for (int row = 0; row < Rows; ++row) {
      for (int column = 0; column < Cols; ++column) {
        TCell cell = Cells[column][row];
        cell.SetChemical(kBaseChemical);
        cell.SetIsCenter(false);
        drawCell(cell);
      }
    }
    for (const auto& [column, row] : centres) {
      TCell cell = Cells[column][row];
      cell.SetIsCenter(true);
      drawCell(cell);
    }
  } else {
    for (int row = 0; row < Rows; ++row) {
      for (int column = 0; column < Cols; ++column) {
        TCell cell = Cells[column][row];
        cell.SetChemical(kBaseChemical);
        drawCell(cell);
      }
    }
    TCell centre = Cells[RoundHalfEven(Cols / 2.0)][RoundHalfEven(Rows / 2.0)];
    centre.SetIsCenter(true);
    drawCell(centre);
  }
  if (presentation_) presentation_->ClearChart();
}

void TWorld::CreateAgents(int count) {
  if (count > 0) Agents.assign(static_cast<std::size_t>(count), TAgent{});
  PlaceAgents();
}

void TWorld::PlaceAgents() {
  Generator.Randomize();
  for (TAgent& a : Agents) {
    a.SetGridX(Generator.Random(Cols));
    a.SetGridY(Generator.Random(Rows));
    a.SetPixelX(a.GridX() * CellSize + HalfCell);
    a.SetPixelY(a.GridY() * CellSize + HalfCell);
    a.SetRadius(2);
    a.SetKind(Generator.Random(2));
    a.SetHeading(Generator.Random(360));
    if (presentation_ && !presentation_->DrawsAgentsLazily()) presentation_->DrawAgent(a);
  }
  if (presentation_ && presentation_->DrawsAgentsLazily()) {
    // The set-up's picture is kept at once: the agents may be edited
    // before the first step.
    presentation_->AgentsAtDrawingPoint(Agents);
    if (TAgentPose* poses = presentation_->KeepAgentPoses()) {
      for (const TAgent& a : Agents) *poses++ = {a.PixelX(), a.PixelY(), a.Radius(), a.Heading()};
    }
  }
}

int TWorld::DoStep(const TStepControls& controls) {
  if (!held_) return 0;
  const int marked = DecayCells();
  MoveAgents(controls);
  ++StepCount;
  if (presentation_) presentation_->ShowStepCount(StepCount);
  return marked;
}

int TWorld::DecayCells() {
  const bool lazyAgents = presentation_ && presentation_->DrawsAgentsLazily();
  if (presentation_ && !lazyAgents) presentation_->WipeAgentLayer();
  if (!presentation_) shadesLater_ = false;
  const int count = presentation_ ? DecayAndDraw() : ShouldDecayLazily() ? LazyDecayPass() : DecayPass(false);
  if (presentation_) presentation_->PlotMarked(StepCount, count, LastMarked);
  LastMarked = count;
  if (lazyAgents) {
    presentation_->AgentsAtDrawingPoint(Agents);
  } else if (presentation_) {
    for (const TAgent& a : Agents) presentation_->DrawAgent(a);
  }
  return count;
}

// The decay pass visits the marked cells in row-major order, a 64-cell word
// of the marked set at a time: it lowers every cell above the base level by
// one, caps at 255, clears the bit of a cell that ends at the base level
// and takes what it removed off the chemical total. When the cells are
// drawn it also does the first part of their drawing, the cap (always) and
// Shade = 255 - Chemical unless the presentation works Shade out later, so
// that the presentation only paints; lowered[b] receives the mask of the
// cells of word b that were lowered (the word's marked bits as the pass
// found them), for that painting. A cell's drawing reads and writes only
// that cell, so drawing a word's lowered cells after lowering the whole
// word gives the same cells and picture as drawing each right after its
// decrement. Integer work only: the vector version gives the same result.
namespace {

struct TDecayTally {
  int Count = 0;  // cells lowered
};

// What the pass does besides lowering: nothing (no picture); note the
// lowered cells and set their Shade; or note them and leave Shade to the
// presentation, forgetting which cells were deposited on since the last
// pass (every such cell is marked, so its word is visited).
enum class EDrawing { kNone, kShade, kShadeLater };

// A word with few marked cells: those cells one by one.
inline std::uint64_t DecayWordSparse(std::int32_t* c, std::int32_t* shade, std::uint64_t word, TDecayTally& t) {
  std::uint64_t still = word;
  for (std::uint64_t bits = word; bits; bits &= bits - 1) {
    const int i = __builtin_ctzll(bits);
    const std::int32_t v = std::min(c[i] - 1, kChemicalCap);
    c[i] = v;
    if (shade) shade[i] = kChemicalCap - v;
    still &= ~(std::uint64_t{v <= kBaseChemical} << i);
  }
  t.Count += std::popcount(word);
  return still;
}

#if TORVELLA_HAVE_AVX2_PATH
// All 64 cells of a word, those at the base level left as they are. A
// marked cell stays marked unless it was at 2, one above the base level,
// so the word's new bits are its old ones less those cells. Those cells'
// compare results are packed to bytes, 32 cells at a time, and read with
// one mask each (the packs work within 128-bit halves, so a permutation
// puts the cells back in order). kCap: some cell may lie above the cap's
// next level; without one, no cell lowered by one passes the cap.
__attribute__((target("avx2"), always_inline)) inline unsigned LowestBitsOfBytes(__m256i e0, __m256i e1, __m256i e2,
                                                                                  __m256i e3) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  const __m256i bytes = _mm256_packs_epi16(_mm256_packs_epi32(e0, e1), _mm256_packs_epi32(e2, e3));
  return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_permutevar8x32_epi32(bytes, order)));
}

template <bool kShade, bool kCap>
__attribute__((target("avx2,popcnt"), always_inline)) inline std::uint64_t DecayWordAvx2(std::int32_t* c,
                                                                                         std::int32_t* shade,
                                                                                         std::uint64_t word,
                                                                                         TDecayTally& t) {
  const __m256i base = _mm256_set1_epi32(kBaseChemical);
  const __m256i last = _mm256_set1_epi32(kBaseChemical + 1);
  const __m256i cap = _mm256_set1_epi32(kChemicalCap);
  __m256i leaving[8];
#pragma GCC unroll 8
  for (int k = 0; k < TCellStore::kBlockCells / 8; ++k) {
    auto* p = reinterpret_cast<__m256i*>(c + 8 * k);
    const __m256i old = _mm256_loadu_si256(p);
    const __m256i marked = _mm256_cmpgt_epi32(old, base);  // all ones where above the base
    __m256i v = _mm256_add_epi32(old, marked);
    if constexpr (kCap) v = _mm256_min_epi32(v, cap);
    _mm256_storeu_si256(p, v);
    leaving[k] = _mm256_cmpeq_epi32(old, last);
    if constexpr (kShade) {
      auto* q = reinterpret_cast<__m256i*>(shade + 8 * k);
      _mm256_storeu_si256(q, _mm256_blendv_epi8(_mm256_loadu_si256(q), _mm256_sub_epi32(cap, v), marked));
    }
  }
  const std::uint64_t low = LowestBitsOfBytes(leaving[0], leaving[1], leaving[2], leaving[3]);
  const std::uint64_t high = LowestBitsOfBytes(leaving[4], leaving[5], leaving[6], leaving[7]);
  t.Count += std::popcount(word);
  return word & ~(low | high << 32);
}

template <EDrawing kDrawing, bool kCap>
__attribute__((target("avx2,popcnt"))) TDecayTally DecayPassAvx2(std::int32_t* chem, std::int32_t* shade, std::size_t n,
                                                          std::uint64_t* marked, std::uint64_t* lowered,
                                                          std::uint64_t* deposited) {
  constexpr bool kShade = kDrawing == EDrawing::kShade;
  TDecayTally t;
  const std::size_t words = (n + TCellStore::kBlockCells - 1) / TCellStore::kBlockCells;
  const std::size_t fullWords = n / TCellStore::kBlockCells;
  for (std::size_t b = 0; b < words; ++b) {
    const std::uint64_t word = marked[b];
    if constexpr (kDrawing != EDrawing::kNone) lowered[b] = word;
    if (!word) continue;
    if constexpr (kDrawing == EDrawing::kShadeLater) deposited[b] = 0;
    const std::size_t start = b * TCellStore::kBlockCells;
    std::int32_t* s = kShade ? shade + start : nullptr;
    // A whole word is worked eight cells at a time even when few of its
    // cells are marked: visiting those one by one measured slower, the
    // pass being bound by the memory lines it touches, and so did skipping
    // the 16-cell lines without a marked cell (about a third of them at
    // cell size 1 with 1,000 agents).
    marked[b] = b < fullWords ? DecayWordAvx2<kShade, kCap>(chem + start, s, word, t)
                              : DecayWordSparse(chem + start, s, word, t);
  }
  return t;
}

#endif

TDecayTally DecayPassPortable(std::int32_t* chem, std::int32_t* shade, std::size_t n, std::uint64_t* marked,
                              std::uint64_t* lowered, std::uint64_t* deposited) {
  TDecayTally t;
  const std::size_t words = (n + TCellStore::kBlockCells - 1) / TCellStore::kBlockCells;
  for (std::size_t b = 0; b < words; ++b) {
    const std::uint64_t word = marked[b];
    if (lowered) lowered[b] = word;
    if (!word) continue;
    if (deposited) deposited[b] = 0;
    const std::size_t start = b * TCellStore::kBlockCells;
    marked[b] = DecayWordSparse(chem + start, shade ? shade + start : nullptr, word, t);
  }
  return t;
}

#if TORVELLA_HAVE_AVX2_PATH
bool gUseAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

void UsePortablePathsOnly(bool only) {
#if TORVELLA_HAVE_AVX2_PATH
  gUseAvx2 = !only && __builtin_cpu_supports("avx2");
#else
  (void)only;
#endif
}

constexpr std::size_t kCellsPerAgentForLateShades = 32;

int TWorld::DecayPass(bool drawing) {
  SettleChemical();
  std::uint64_t* lowered = nullptr;
  if (drawing) {
    loweredScratch_.resize(CellStore.Marked.size());
    lowered = loweredScratch_.data();
  }
  std::int32_t* shade = drawing && !shadesLater_ ? CellStore.Shade.data() : nullptr;
  std::uint64_t* deposited = drawing && shadesLater_ ? CellStore.Deposited.data() : nullptr;
#if TORVELLA_HAVE_AVX2_PATH
  // Without a cell above the cap's next level (the store keeps their
  // excess), no cell needs capping.
  const bool cap = CellStore.AboveCapTotal != 0;
  auto pass = !gUseAvx2  ? DecayPassPortable
              : !drawing ? (cap ? DecayPassAvx2<EDrawing::kNone, true> : DecayPassAvx2<EDrawing::kNone, false>)
              : shade    ? (cap ? DecayPassAvx2<EDrawing::kShade, true> : DecayPassAvx2<EDrawing::kShade, false>)
                         : (cap ? DecayPassAvx2<EDrawing::kShadeLater, true>
                                : DecayPassAvx2<EDrawing::kShadeLater, false>);
#else
  auto pass = DecayPassPortable;
#endif
  const TDecayTally t = pass(CellStore.Chemical.data(), shade, CellStore.Chemical.size(), CellStore.Marked.data(),
                             lowered, deposited);
  // Each lowered cell lost one unit, and those above the cap down to it.
  CellStore.TotalChemical -= t.Count + CellStore.AboveCapTotal;
  CellStore.AboveCapTotal = 0;
  return t.Count;
}

int TWorld::DecayAndDraw() {
  // Shades worked out late cost the move a write at each agent's cell, at
  // random; the pass's own cost a write for every cell of each word it
  // visits, in order. Late pays while the agents are few beside the cells:
  // at cell size 1 (163,216 cells) it did at 1,000 agents and broke even at
  // 5,000; at 20,000 and more the pass's shades cost less. The agents are
  // as many at every step of a world, so a world keeps to one way.
  const bool later = Agents.size() * kCellsPerAgentForLateShades < CellStore.Chemical.size() &&
                     presentation_->CanWorkOutShades(CellStore);
  // Deposits noted before an earlier pass that set the shades itself are
  // stale: start the notes afresh.
  if (later && !shadesLater_) std::fill(CellStore.Deposited.begin(), CellStore.Deposited.end(), 0);
  shadesLater_ = later;
  int count = 0;
  if (ShouldDecayLazily()) {
    // A presentation that still waits to paint the cells it was handed at
    // the last pass needs only those marked since: every other cell this
    // pass lowers was marked then.
    if (lazy_ && markedSincePass_ >= 0 && presentation_->WaitsToPaintLowered()) {
      presentation_->NoteLoweredCells(moveScratch_.data(), static_cast<std::size_t>(markedSincePass_));
      return LazyDecayPass();
    }
    // The cells lowered are those marked as the pass finds them.
    loweredScratch_.assign(CellStore.Marked.begin(), CellStore.Marked.end());
    count = LazyDecayPass();
  } else {
    count = DecayPass(true);
  }
  presentation_->DrawLoweredCells(CellStore, loweredScratch_.data(), loweredScratch_.size(), later);
  return count;
}

namespace {

// While the presentation works the shades out late, the first change of a
// cell's chemical after the decay pass other than a drawing (a deposit, a
// stroke of paint that does not draw) saves the Shade the pass would have
// set, which the chemical then no longer tells.
inline void SaveShade(std::uint64_t* deposited, std::int32_t* shade, std::int32_t level, int cell) {
  std::uint64_t& word = deposited[TCellStore::BlockOf(cell)];
  const std::uint64_t bit = TCellStore::BitOf(cell);
  if (word & bit) return;
  shade[cell] = TCellStore::ShadeOf(level);
  word |= bit;
}

}  // namespace

// Cells whose chemical and kind (8 bytes) fill about half of a 512 KB
// second-level cache.
constexpr std::size_t kCellsInCache = 32 * 1024;

// Lowering lazily pays where the agents are few beside the cells: there the
// pass over the marked set costs most, and few cells change at each step.
constexpr std::size_t kCellsPerAgentForLazyDecay = 32;

void TWorld::DecayLazily(bool on) {
  decayLazily_ = on;
  if (!on) SettleChemical();
}

// With a presentation, only while it works the lowered cells' shades out
// late: lowering lazily sets no Shade.
bool TWorld::ShouldDecayLazily() const {
  return decayLazily_ && (!presentation_ || shadesLater_) &&
         Agents.size() * kCellsPerAgentForLazyDecay < CellStore.Chemical.size();
}

void TWorld::ForgetLazyDecay() {
  lazy_ = false;
  markedSincePass_ = -1;
  CellStore.LazyPasses = 0;
  markedCount_ = 0;
  aboveCap_.clear();
  CellStore.DepositsSincePass.clear();
  for (auto& cells : leaving_) cells.clear();
}

void TWorld::SettleChemical() {
  if (!lazy_) return;
  for (std::int32_t& c : CellStore.Chemical) c = TCellStore::LevelOf(c, CellStore.LazyPasses);
  // The deposits since the pass noted as the pass at every step has them.
  for (const TCellStore::TDeposit d : CellStore.DepositsSincePass) {
    SaveShade(CellStore.Deposited.data(), CellStore.Shade.data(), d.Level, d.Cell);
  }
  ForgetLazyDecay();
}

inline std::vector<std::int32_t>& TWorld::DueAt(std::int32_t stored) {
  return leaving_[static_cast<std::size_t>(static_cast<std::uint32_t>(stored) % kLazyPasses)];
}

void TWorld::StartLazyDecay() {
  leaving_.resize(kLazyPasses);
  ForgetLazyDecay();
  const std::int32_t* chem = CellStore.Chemical.data();
  for (std::size_t w = 0; w < CellStore.Marked.size(); ++w) {
    for (std::uint64_t bits = CellStore.Marked[w]; bits; bits &= bits - 1) {
      const int cell = static_cast<int>(w * TCellStore::kBlockCells) + std::countr_zero(bits);
      // A cell above the cap's next level is lowered to the cap at the
      // next pass, and due no later than a cell at the cap.
      if (AboveCap(chem[cell]) > 0) aboveCap_.push_back(cell);
      DueAt(std::min(chem[cell], kChemicalCap + 1)).push_back(cell);
      ++markedCount_;
    }
  }
  // The pass forgets which cells were deposited on since the last one (all
  // of them marked), as the pass at every step does.
  if (shadesLater_) std::fill(CellStore.Deposited.begin(), CellStore.Deposited.end(), 0);
  lazy_ = true;
}

// The same cells, marks and total as DecayPass(false): every marked cell is
// one lower by the count of passes, those above the cap's next level are set
// to the cap, and those that came down to the base level lose their mark.
// The first pass files the marked cells (DecayPass, in turn, settles the
// levels first).
//
// Every marked cell has one entry, filed when it was marked under the pass
// that would have brought it down had nothing more been deposited. A
// deposit only makes a cell due later, so the entries due at a pass are
// those cells that leave and cells to be filed again under the later pass
// their stored value now tells. (Lowering to the cap makes a cell due
// sooner, but never sooner than any entry of it.) A deposit on a marked
// cell then costs no filing at all, and a cell on a busy trail is filed
// again about once for each time it was due.
int TWorld::LazyDecayPass() {
  if (!lazy_ || CellStore.LazyPasses >= passesBeforeSettling_) {
    SettleChemical();
    StartLazyDecay();
  }
  const int count = markedCount_;
  ++CellStore.LazyPasses;
  std::int32_t* chem = CellStore.Chemical.data();
  for (const std::int32_t cell : aboveCap_) chem[cell] = kChemicalCap + CellStore.LazyPasses;
  aboveCap_.clear();
  const std::int32_t leaves = CellStore.LazyPasses + 1;
  std::vector<std::int32_t> due;
  due.swap(DueAt(leaves));
  std::uint64_t* marked = CellStore.Marked.data();
  for (const std::int32_t cell : due) {
    if (chem[cell] != leaves) {
      DueAt(chem[cell]).push_back(cell);
      continue;
    }
    marked[TCellStore::BlockOf(cell)] &= ~TCellStore::BitOf(cell);
    --markedCount_;
  }
  // The list's room is kept for the pass that comes to it next.
  due.clear();
  due.swap(DueAt(leaves));
  markedSincePass_ = 0;
  CellStore.DepositsSincePass.clear();
  CellStore.TotalChemical -= count + CellStore.AboveCapTotal;
  CellStore.AboveCapTotal = 0;
  return count;
}

void TWorld::MoveAgents(const TStepControls& controls) {
  if (lazy_) {
    Move<true>(controls);
  } else {
    Move<false>(controls);
  }
}

template <bool kLazy>
void TWorld::Move(const TStepControls& controls) {
  const int threshold = controls.AngleThreshold;
  const int wiggle = controls.Wiggle;
  const int mode = controls.SelectionMode;
  std::int32_t* chem = CellStore.Chemical.data();
  std::int32_t* state = CellStore.State.data();
  std::uint64_t* marked = CellStore.Marked.data();
  std::int32_t* shade = CellStore.Shade.data();
  std::uint64_t* deposited = shadesLater_ && presentation_ ? CellStore.Deposited.data() : nullptr;
  long long above = 0;
  const int n = static_cast<int>(Agents.size());
  constexpr int kAhead = 8;  // agents whose neighbourhood is fetched early
  const int lastCell = Cols * Rows - 1;
  // A grid whose chemical and kinds fit in the core's own caches is read
  // there; the fetches would only cost their instructions.
  const bool crowdedCache = static_cast<std::size_t>(Cols) * static_cast<std::size_t>(Rows) > kCellsInCache;
  const int fetchBefore = crowdedCache ? n - kAhead : 0;
  // A presentation that draws the agents only for a picture keeps each
  // agent's pose as it stood at the drawing point, before the move.
  TAgentPose* poses = presentation_ ? presentation_->KeepAgentPoses() : nullptr;
  // The generator and the grid's size in locals: as members they share
  // memory with the int cells the loop writes, as far as the compiler can
  // tell, so every write would send them back to memory, and the
  // generator's state, which each agent's draws take from the last
  // agent's, would wait on a store and a load at every draw.
  TRandom random = Generator;
  const int cols = Cols, rows = Rows, cellSize = CellSize, halfCell = HalfCell;
  const int passed = CellStore.LazyPasses;
  const TSensing sensing = Sensing(threshold);
  // Cells newly marked get their one entry (see LazyDecayPass), all under
  // the same pass, and cells that pass the cap's next level are noted for
  // the pass: both written without a branch, since whether the cell an
  // agent leaves is marked, or near the cap, is a coin toss to the
  // processor.
  std::int32_t* fresh = nullptr;
  std::int32_t* capped = nullptr;
  TCellStore::TDeposit* deposits = nullptr;
  std::size_t freshCount = 0, cappedCount = 0;
  if constexpr (kLazy) {
    // Room for every agent in both, kept from step to step.
    if (moveScratch_.size() < 2 * static_cast<std::size_t>(n)) moveScratch_.resize(2 * static_cast<std::size_t>(n));
    fresh = moveScratch_.data();
    capped = fresh + n;
    if (deposited) {
      std::vector<TCellStore::TDeposit>& list = CellStore.DepositsSincePass;
      const std::size_t before = list.size();
      list.resize(before + static_cast<std::size_t>(n));
      deposits = list.data() + before;
    }
  }
  for (int i = 0; i < n; ++i) {
    if (i < fetchBefore) {
      // Crowded worlds read the grid at random; fetching an agent's
      // neighbourhood a few agents ahead hides most of the wait.
      const TAgent& next = Agents[static_cast<std::size_t>(i + kAhead)];
      const int at = next.GridY() * cols + next.GridX();
      __builtin_prefetch(chem + std::max(at - cols, 0), 1);
      __builtin_prefetch(chem + at, 1);
      __builtin_prefetch(chem + std::min(at + cols, lastCell), 1);
      // The cell it moves to gets its kind.
      __builtin_prefetch(state + std::max(at - cols, 0), 1);
      __builtin_prefetch(state + at, 1);
      __builtin_prefetch(state + std::min(at + cols, lastCell), 1);
    }
    TAgent& a = Agents[static_cast<std::size_t>(i)];
    if (poses) poses[i] = {a.PixelX(), a.PixelY(), a.Radius(), a.Heading()};
    Sense<kLazy>(a, sensing, chem, cols, rows, passed);
    a.ChangeHeading(threshold, wiggle, mode, random);
    int tx = a.GridX() + a.StepX();
    int ty = a.GridY() + a.StepY();
    WrapOnTorus(tx, ty, cols, rows);
    const int left = a.GridY() * cols + a.GridX();
    if constexpr (kLazy) {
      const std::int32_t was = TCellStore::LevelOf(chem[left], passed);
      if (deposited) deposits[i] = {left, was};
      const std::int32_t now = was + kDeposit;
      above += AboveCap(now) - AboveCap(was);
      chem[left] = now + passed;
      std::uint64_t& word = marked[TCellStore::BlockOf(left)];
      const std::uint64_t bit = TCellStore::BitOf(left);
      const bool newly = (word & bit) == 0;
      word |= bit;
      fresh[freshCount] = left;
      freshCount += newly;
      capped[cappedCount] = left;
      cappedCount += AboveCap(now) > 0 && AboveCap(was) == 0;
    } else {
      if (deposited) SaveShade(deposited, shade, chem[left], left);
      above += AboveCap(chem[left] + kDeposit) - AboveCap(chem[left]);
      chem[left] += kDeposit;
      marked[TCellStore::BlockOf(left)] |= TCellStore::BitOf(left) * (chem[left] > kBaseChemical);
    }
    a.SetGridX(tx);
    a.SetGridY(ty);
    a.SetPixelX(tx * cellSize + halfCell);
    a.SetPixelY(ty * cellSize + halfCell);
    state[ty * cols + tx] = a.Kind();
  }
  Generator = random;
  if constexpr (kLazy) {
    std::vector<std::int32_t>& due = DueAt(kBaseChemical + kDeposit + passed);
    due.insert(due.end(), fresh, fresh + freshCount);
    aboveCap_.insert(aboveCap_.end(), capped, capped + cappedCount);
    markedCount_ += static_cast<int>(freshCount);
    // A second move since the pass leaves the first one's cells unknown.
    markedSincePass_ = markedSincePass_ == 0 ? static_cast<int>(freshCount) : -1;
  }
  CellStore.TotalChemical += static_cast<long long>(kDeposit) * n;
  CellStore.AboveCapTotal += above;
}

TWorld::TSensing TWorld::Sensing(int angleThreshold) const {
  TSensing sensing;
  sensing.Threshold = angleThreshold;
  sensing.Windows = gSenseTable.AtThreshold(angleThreshold);
  for (int k = 0; k < 16; ++k) sensing.Delta[k] = sectorDelta_[k & 7];
  return sensing;
}

void TWorld::SenseNeighbours(int agentIndex, int angleThreshold) {
  TAgent& a = Agents[static_cast<std::size_t>(agentIndex)];
  const TSensing sensing = Sensing(angleThreshold);
  if (lazy_) {
    Sense<true>(a, sensing, CellStore.Chemical.data(), Cols, Rows, CellStore.LazyPasses);
  } else {
    Sense<false>(a, sensing, CellStore.Chemical.data(), Cols, Rows, 0);
  }
}

// An agent away from the grid's edges reads its neighbours at fixed index
// distances; only one on the edge needs the wrap. The grid comes in as
// values, which the move loop keeps in registers. Lowering lazily, a cell's
// level is its stored value less the passes, and the base level at least.
template <bool kLazy>
inline void TWorld::Sense(TAgent& a, const TSensing& sensing, const std::int32_t* chem, int cols, int rows,
                          int passed) const {
  auto level = [passed](std::int32_t stored) { return kLazy ? TCellStore::LevelOf(stored, passed) : stored; };
  const TSenseWindow w = LookUpSenseWindow(a.Heading(), sensing.Threshold, sensing.Windows);
  const int x = a.GridX(), y = a.GridY();
  a.StartSensingAt(w.Start);
  if (x > 0 && x < cols - 1 && y > 0 && y < rows - 1) {
    // The run of sectors goes round past the eighth: Delta repeats the
    // eight distances, so no sector number wraps.
    const std::int32_t* centre = chem + y * cols + x;
    const std::int32_t* delta = sensing.Delta + w.Start;
    int total = 0;
    for (int k = 0; k < w.Count; ++k) {
      const std::int32_t c = level(centre[delta[k]]);
      a.PutSensed(k, c);
      total += c;
    }
    a.FinishSensing(w.Count, total);
    return;
  }
  int total = 0;
  for (int k = 0; k < w.Count; ++k) {
    const int sector = (w.Start + k) & 7;
    int nx = x + kSectorOffsets[sector].dx;
    int ny = y + kSectorOffsets[sector].dy;
    WrapOnTorus(nx, ny, cols, rows);
    const std::int32_t c = level(chem[ny * cols + nx]);
    a.PutSensed(k, c);
    total += c;
  }
  a.FinishSensing(w.Count, total);
}

void TWorld::NormalizeAngle(double& angle) {
  if (angle < 0) angle += 360;
  if (angle > 360) angle -= 360;
}

std::optional<std::pair<int, int>> TWorld::CellUnderPointer(int x, int y) const {
  if (!held_) return std::nullopt;
  const int column = RoundHalfEven(static_cast<double>(x) / CellSize);
  const int row = RoundHalfEven(static_cast<double>(y) / CellSize);
  if (column < 0 || column >= Cols || row < 0 || row >= Rows) return std::nullopt;
  return std::make_pair(column, row);
}

void TWorld::PaintCell(int x, int y) {
  const auto at = CellUnderPointer(x, y);
  if (!at) return;
  SettleChemical();
  TCell cell = Cells[at->first][at->second];
  if (LeftDown) {
    if (shadesLater_ && presentation_) {
      SaveShade(CellStore.Deposited.data(), CellStore.Shade.data(), cell.Chemical(), cell.Index());
    }
    cell.SetChemical(kChemicalCap);
  } else if (RightDown) {
    cell.SetChemical(kBaseChemical);
    if (presentation_) presentation_->DrawCell(cell);
  }
}

}  // namespace torvella
