/*
 * Joins the caller's sweep names of the sweepable parameters with commas, in table order.
 */
#include "naming.h"

namespace torvella::lab {

std::string SweepNameList(const TNaming& names) {
  std::string list;
  for (const auto& p : Parameters())
    if (p.Sweepable) list += (list.empty() ? "" : ", ") + names.SweepName(p);
  return list;
}

}  // namespace torvella::lab
