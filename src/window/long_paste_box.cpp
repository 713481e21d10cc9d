// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/long_paste_box.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMimeData>
#include <QProgressDialog>
#include <QTextCursor>
#include <QTextDocument>

namespace kalvory {
namespace {

// The dialog shows only when a paste takes longer than this.
constexpr int kProgressDelayMilliseconds = 300;

}  // namespace

LongPasteBox::LongPasteBox(qsizetype maxCharacters, QWidget* parent)
    : QPlainTextEdit(parent), maxCharacters_(maxCharacters) {}

void LongPasteBox::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || source == nullptr || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  const QString text = source->text();
  if (text.size() > maxCharacters_) {
    emit PasteRefused(text.size(), maxCharacters_);
    return;
  }
  if (text.size() <= kPieceCharacters) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }

  const auto pieces = static_cast<int>((text.size() + kPieceCharacters - 1) / kPieceCharacters);
  QProgressDialog progress(QStringLiteral("Pasting the text…"), QStringLiteral("Cancel"), 0,
                           pieces, this);
  progress.setWindowTitle(window()->windowTitle());
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(kProgressDelayMilliseconds);

  // Each piece is an edit block of its own, so that the box lays out and
  // reports each as it comes; the blocks after the first join it, so that
  // one undo takes the whole paste back.
  QTextCursor cursor = textCursor();
  qsizetype at = 0;
  for (int piece = 0; at < text.size(); ++piece) {
    qsizetype length = std::min(kPieceCharacters, text.size() - at);
    // A piece never ends between the two halves of a surrogate pair.
    if (at + length < text.size() && text.at(at + length - 1).isHighSurrogate()) ++length;
    if (piece == 0) {
      cursor.beginEditBlock();
    } else {
      cursor.joinPreviousEditBlock();
    }
    cursor.insertText(text.mid(at, length));
    cursor.endEditBlock();
    at += length;
    // Before the dialog shows, the window is drawn and its timers run, but
    // input waits; once it shows, being modal, it lets every event in here
    // and keeps the input off the rest of the window.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    progress.setValue(piece + 1);
    if (progress.wasCanceled()) {
      document()->undo(&cursor);
      break;
    }
  }
  setTextCursor(cursor);
  ensureCursorVisible();
}

std::string PasteRefusedMessage(qsizetype characters, qsizetype maxCharacters) {
  const QLocale c = QLocale::c();
  return "The pasted text is too long for this box: " +
         c.toString(characters).toStdString() + " characters, at most " +
         c.toString(maxCharacters).toStdString() + ".";
}

}  // namespace kalvory
