// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "data/data_box.h"
#include "window/frm_kurvo.h"
#include "window/picture_box.h"

namespace kalvory {

// The data box txtInfo and the plot picGraph as the data-table rules see
// them.
class InfoBox final : public DataBox {
 public:
  explicit InfoBox(FrmKurvo& window) : window_(window) {}

  std::string Text() const override { return window_.InfoText(); }
  void SetText(std::string_view table) override { window_.SetInfoText(table); }
  void PlotPoints() override { window_.GraphData(); }
  void ClearPlot() override { window_.picGraph()->Clear(); }

 private:
  FrmKurvo& window_;
};

}  // namespace kalvory
