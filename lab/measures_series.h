#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/world.h"
#include "lab/series_beside.h"
#include "lab/trails.h"

// The measures of every step since the set-up: the marked count the step
// counted and the trails it left, as the runner's --csv records them, taken
// whether or not anyone looks, so that the view shows the whole run however
// late it is opened.
//
// A flat-out run makes up to a hundred thousand steps a second for as long
// as the window is open, so the rows are kept compact: each value as its
// difference to the one above, zig-zag coded in 7-bit groups (a few bytes a
// row), with the full row every kCheckpoint rows for reading one row. For
// the plot an envelope keeps the lowest, highest, first and last value of
// every block of rows, at most kMaxBlocks + 1 blocks: once there are more
// than kMaxBlocks, pairs of blocks merge and the blocks double in length. Drawing reads the
// envelope, never the rows, so a frame costs the same at any length.
class TMeasuresSeries {
 public:
  // The measures in the runner's column order after the step column.
  static constexpr int kCount = 5;
  static const std::array<const char*, kCount> kTitles;  // "marked", "trails", ...
  // What each measure counts, for the plot's value axes: "cells", ...
  static const std::array<const char*, kCount> kUnits;
  static constexpr long long kCheckpoint = 1024;
  static constexpr std::size_t kMaxBlocks = 4096;

  using TRow = std::array<std::int64_t, kCount>;

  // One block of the envelope: per measure the lowest and highest value of
  // its rows, and the values of its first and last row.
  struct TBlock {
    TRow Low, High, First, Last;
  };

  TMeasuresSeries();
  ~TMeasuresSeries();

  // Starts a new series whose first row will be step firstStep.
  void Reset(long long firstStep);
  // After a step: the marked count it returned and the world it left. One
  // survey of the trails, the runner's, as for a recorded step. With
  // `beside` (for a flat-out run, where nobody reads the series until the
  // frame) the trails may be grouped on a thread beside the window's, and
  // the row comes in by a later Add or by Flush; the series is whole
  // again after Flush or an Add without it.
  void Add(int marked, const torvella::TWorld& world, bool beside = false);
  void Flush();
  // A row as it is; the survey is the caller's.
  void AddRow(const TRow& row);
  long long FirstStep() const { return firstStep_; }
  long long Size() const { return size_; }
  // The bytes the rows take, for a holder that must bound them.
  std::size_t Bytes() const { return bytes_.size(); }
  // Row i, 0 <= i < Size(): decoded from the checkpoint before it.
  TRow Row(long long i) const;

  // The envelope: rows [k * BlockRows(), (k + 1) * BlockRows()) make block
  // k; the last block may be shorter.
  long long BlockRows() const { return blockRows_; }
  const std::vector<TBlock>& Blocks() const { return blocks_; }
  // The highest value of each measure over the whole series.
  const TRow& Highest() const { return highest_; }

  // Rows [from, to] as runs of rows with their envelope, in order: one
  // row at a time while there are at most exactRows of them (read from
  // the rows, a row's four values its own), otherwise the envelope's
  // blocks that hold them (the first and last may reach beyond). Either
  // way every value of every row is within some run's Low and High.
  void ForEachRun(long long from, long long to, long long exactRows,
                  const std::function<void(long long first, long long last, const TBlock&)>& f) const;

  // Changes with every row added and every reset, so that a picture drawn
  // from the series knows when it is out of date; Resets() only with a
  // reset, when the rows become those of another run.
  std::uint64_t Revision() const { return revision_; }
  std::uint64_t Resets() const { return resets_; }

  // The rows as the runner's --csv writes them, header first.
  std::string Csv() const;

 private:
  // Calls f(row) for rows from..Size()-1 in order.
  template <class F>
  void Decode(long long from, F&& f) const;
  void Merge();

  long long firstStep_ = 0;
  long long size_ = 0;
  std::vector<std::uint8_t> bytes_;
  TRow last_{};
  // For row k * kCheckpoint: where its bytes start and the row above it.
  struct TCheckpoint {
    std::size_t Offset;
    TRow Before;
  };
  std::vector<TCheckpoint> checkpoints_;
  long long blockRows_ = 1;
  std::vector<TBlock> blocks_;
  TRow highest_{};
  std::uint64_t revision_ = 0, resets_ = 0;
  torvella::lab::TTrailSurveyor surveyor_;
  std::unique_ptr<torvella::lab::TSeriesBeside> beside_;
};
