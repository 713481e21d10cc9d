// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPlainTextEdit>
#include <string>

class QMimeData;

namespace kalvory {

// A plain-text box for tables and columns of values, where a user may paste
// far more than they ever hold. Qt builds the document of a paste in one go
// on the GUI thread (about half a second a megabyte here), so a long paste is
// inserted in pieces under a window-modal progress dialog, which keeps the
// window drawn and answering, can be cancelled, and is undone as one step; a
// paste or drop beyond the box's limit is refused before any of it goes in.
class LongPasteBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  // The characters inserted at once; a paste up to this long goes in as Qt
  // inserts it.
  static constexpr qsizetype kPieceCharacters = 64 * 1024;

  LongPasteBox(qsizetype maxCharacters, QWidget* parent);

 signals:
  // A paste or drop of `characters` refused for its length; the box is as
  // it was.
  void PasteRefused(qsizetype characters, qsizetype maxCharacters);

 protected:
  void insertFromMimeData(const QMimeData* source) override;

 private:
  qsizetype maxCharacters_;
};

// What a window says of a refused paste.
std::string PasteRefusedMessage(qsizetype characters, qsizetype maxCharacters);

}  // namespace kalvory
