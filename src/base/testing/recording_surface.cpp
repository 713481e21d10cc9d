// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/testing/recording_surface.h"

namespace kalvory::testing {

// Clearing discards every record but counts the clear, so a test can still see that Clear ran.
void RecordingSurface::RenderClear() {
  ++clears;
  dots.clear();
  lines.clear();
  arcs.clear();
  texts.clear();
}

}  // namespace kalvory::testing
