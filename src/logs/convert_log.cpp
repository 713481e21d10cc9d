// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs/convert_log.h"

#include <utility>
#include <vector>

#include "logs/log_converter.h"

namespace kalvory {
namespace {

// The writer, and beside it whoever else wants to see the rows.
class BothSinks : public RowSink {
 public:
  BothSinks(RowSink& writer, RowSink& also) : writer_(writer), also_(also) {}
  // The writer gets each row first, so the other sink sees a row only once it is in the writer's
  // text.
  void Row(const ConvertedRow& row) override {
    writer_.Row(row);
    also_.Row(row);
  }

 private:
  RowSink& writer_;
  RowSink& also_;
};

}  // namespace

LogConversion ConvertLog(const LogSource& source, const LogSettings& settings, RowReader reader,
                         const ConvertedText& out, const ConvertLogOptions& options) {
  RowWriter writer(options.format);
  // Without a second sink the rows go straight to the writer: the command
  // line pays for no call it does not need.
  std::optional<BothSinks> both;
  if (options.rows != nullptr) both.emplace(writer, *options.rows);
  // The cast gives both branches of the conditional one type, the RowSink base.
  RowSink& sink = both ? static_cast<RowSink&>(*both) : writer;
  LogConverter converter(settings, std::move(reader), sink);

  // The summary is taken at the moment the conversion ends, whichever way it ends.
  const auto ended = [&](LogConversion::End end, std::string reason) {
    return LogConversion{end, std::move(reason), converter.Summary()};
  };
  // All accumulated text goes out, and it is cleared even when the write fails.
  const auto write = [&]() {
    std::optional<std::string> error = out(writer.Text());
    writer.Text().clear();
    return error;
  };
  const auto refused = [&]() {
    write();
    return ended(LogConversion::End::Refused, *converter.Refusal());
  };

  std::vector<char> piece(kLogPieceBytes);
  std::uint64_t bytesRead = 0;
  while (!converter.Refusal()) {
    const LogRead read = source(piece);
    if (read.error) {
      write();
      return ended(LogConversion::End::ReadFailed, *read.error);
    }
    if (read.bytes == 0) break;
    bytesRead += read.bytes;
    converter.Feed(std::string_view(piece.data(), read.bytes));
    // Text is held back once a refusal is pending; refused() hands it over without asking the
    // result.
    if (writer.Text().size() >= kLogPieceBytes && !converter.Refusal()) {
      if (auto error = write()) return ended(LogConversion::End::WriteFailed, std::move(*error));
    }
    if (options.progress) options.progress(bytesRead, converter.Summary().rowsRead);
    // A cancel returns before writing the text still held, so nothing more reaches `out`.
    if (options.cancelled && options.cancelled()) return ended(LogConversion::End::Cancelled, {});
  }
  if (converter.Refusal()) return refused();
  // Finish can still refuse, as on the log's last line, so the writer is finished only afterwards.
  converter.Finish();
  if (converter.Refusal()) return refused();
  writer.Finish();
  if (auto error = write()) return ended(LogConversion::End::WriteFailed, std::move(*error));
  return ended(LogConversion::End::Converted, {});
}

}  // namespace kalvory
