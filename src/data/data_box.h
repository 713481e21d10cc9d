// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kalvory {

// The data box as the data-table rules see it: the table's text and the plot
// of its points. The window's text box is one; the command line holds the
// table in a string.
class DataBox {
 public:
  virtual ~DataBox() = default;

  // The table as the box holds it, with CR LF line ends.
  virtual std::string Text() const = 0;
  virtual void SetText(std::string_view table) = 0;
  // Plots the points of the fit state, as they were just parsed.
  virtual void PlotPoints() = 0;
  virtual void ClearPlot() = 0;
};

// A data box without a window: the text is held in a string, and plotting
// or clearing the plot runs what the owner sets (nothing when it sets
// nothing).
class TextDataBox final : public DataBox {
 public:
  explicit TextDataBox(std::string text = {}) : text_(std::move(text)) {}

  std::string Text() const override { return text_; }
  void SetText(std::string_view table) override { text_ = table; }
  void PlotPoints() override {
    if (onPlotPoints) onPlotPoints();
  }
  void ClearPlot() override {
    if (onClearPlot) onClearPlot();
  }

  std::function<void()> onPlotPoints;
  std::function<void()> onClearPlot;

 private:
  std::string text_;
};

}  // namespace kalvory
