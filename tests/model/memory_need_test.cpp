// The memory a world is said to need against what it takes: every
// allocation of this program is counted (operator new is replaced here,
// which is why these tests are a program of their own), and a world built
// and run, with or without its picture drawn and saved, must stay within
// its MemoryNeed without that being more than about twice what it takes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sstream>

#include "model/memory_need.h"
#include "model/png_writer.h"
#include "model/raster_presentation.h"
#include "model/world.h"

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

// Each block carries its size and where it began just before it, so that
// every delete is counted, also of an over-aligned type (an agent fills a
// cache line), which comes with its alignment.
constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= 2 * sizeof(void*));

void* Allocate(std::size_t n, std::size_t align = kHeader) {
  const std::size_t header = align > kHeader ? align : kHeader;
  const std::size_t total = (n + 2 * header - 1) / header * header;
  auto* p = static_cast<unsigned char*>(header > kHeader ? std::aligned_alloc(header, total) : std::malloc(total));
  if (!p) throw std::bad_alloc();
  unsigned char* q = p + header;
  reinterpret_cast<std::size_t*>(q)[-1] = n;
  reinterpret_cast<unsigned char**>(q)[-2] = p;
  const std::size_t now = live.fetch_add(n) + n;
  for (std::size_t seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
  }
  return q;
}

void Release(void* q) {
  if (!q) return;
  live.fetch_sub(static_cast<std::size_t*>(q)[-1]);
  std::free(static_cast<unsigned char**>(q)[-2]);
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void* operator new(std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return Allocate(n, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }

namespace torvella {
namespace {

struct TCase {
  TSetup Setup;
  bool Picture;
  int Steps;
};

// The most the world of c took at once while it was built, run and (with
// its picture) drawn and saved as the runner's --png saves it.
std::size_t PeakOf(const TCase& c) {
  const std::size_t before = live.load();
  peak.store(before);
  {
    TWorld world(TSeedSource::FixedSeed(3));
    std::unique_ptr<TRasterPresentation> picture;
    if (c.Picture) {
      picture = std::make_unique<TRasterPresentation>(c.Setup.Width, c.Setup.Height);
      world.SetPresentation(picture.get());
    } else {
      world.DecayLazily(true);
    }
    world.InitWorld(c.Setup);
    const TStepControls controls;
    for (int s = 0; s < c.Steps; ++s) world.DoStep(controls);
    world.SettleChemical();
    if (picture) {
      std::ostringstream png;
      EXPECT_TRUE(WritePng(picture->ComposedPicture(), png));
    }
  }
  return peak.load() - before;
}

TEST(MemoryNeed, HoldsWhatAWorldTakesWithoutOverstatingIt) {
  const TCase cases[] = {
      // Many cells, few agents beside them.
      {{1, 100'000, true, 2048, 2048}, false, 40},
      // Many cells, most of them marked by many agents.
      {{1, 200'000, true, 1024, 1024}, false, 40},
      {{1, 200'000, true, 1024, 1024}, true, 40},
      // Agents crowding a small grid.
      {{4, 400'000, true, 404, 404}, false, 30},
      {{4, 400'000, true, 404, 404}, true, 30},
      // A wide drawing of middling cells, and a picture much larger than
      // its grid.
      {{3, 50'000, false, 3000, 700}, true, 40},
      {{10, 0, true, 4000, 4000}, true, 5},
  };
  for (const auto& c : cases) {
    const auto& s = c.Setup;
    SCOPED_TRACE(std::to_string(s.Width) + "x" + std::to_string(s.Height) + " cells of " +
                 std::to_string(s.CellSize) + ", " + std::to_string(s.AgentCount) + " agents" +
                 (c.Picture ? ", with the picture" : ""));
    const std::size_t took = PeakOf(c);
    const std::uint64_t need = MemoryNeed(s, c.Picture);
    EXPECT_LE(took, need) << MemoryText(took) << " taken";
    // The fixed part of the estimate covers the program, not the world.
    EXPECT_LE(need, 2 * took + (std::uint64_t{16} << 20)) << MemoryText(took) << " taken";
  }
}

TEST(MemoryNeed, SaysSoOnlyPastAGigabyte) {
  // 8192 x 8192 cells of 1: the world the page could not hold.
  const TSetup huge{1, 100, true, 8192, 8192};
  EXPECT_EQ(LargeWorldNotice(huge, true),
            "a world of 8192 x 8192 pixels in cells of 1 with 100 agents needs about " +
                MemoryText(MemoryNeed(huge, true)) + " of memory");
  EXPECT_GT(MemoryNeed(huge, false), kLargeWorldBytes);
  // A picture adds its layers: many pixels over few cells.
  EXPECT_GT(MemoryNeed({10, 100, true, 8192, 8192}, true), kLargeWorldBytes);
  EXPECT_FALSE(LargeWorldNotice({10, 100, true, 8192, 8192}, false));
  EXPECT_FALSE(LargeWorldNotice(TSetup{}, true));
  // Ten million agents pass it only with their picture.
  EXPECT_FALSE(LargeWorldNotice({4, kMaxAgents, true, 404, 404}, false));
  EXPECT_TRUE(LargeWorldNotice({4, kMaxAgents, true, 404, 404}, true));
  // No agents for a count of none.
  EXPECT_EQ(MemoryNeed({4, -5, true, 404, 404}, true), MemoryNeed({4, 0, true, 404, 404}, true));
}

TEST(MemoryNeed, Text) {
  const struct {
    std::uint64_t Bytes;
    const char* Text;
  } table[] = {
      {1, "1 MB"},
      {(std::uint64_t{250} << 20) - 5, "250 MB"},
      {(std::uint64_t{1023} << 20) + 1, "1024 MB"},
      {std::uint64_t{1} << 30, "1.0 GB"},
      {std::uint64_t{7} << 29, "3.5 GB"},
  };
  for (const auto& t : table) EXPECT_EQ(MemoryText(t.Bytes), t.Text) << t.Bytes;
}

}  // namespace
}  // namespace torvella
