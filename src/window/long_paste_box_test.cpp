// SPDX-License-Identifier: GPL-3.0-or-later
// Long pastes into the boxes of tables and values: in pieces with the window
// answering between them, undone at once, refused beyond the limit; and the
// calibration window's Paste of a clipboard longer than a data file.
#include "window/long_paste_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QTimer>
#include <memory>
#include <string>

#include "data/data_file.h"
#include "window/frm_kurvo_fixture.h"

namespace kalvory {
namespace {

// A column of raw values with a character outside the BMP placed across the
// first piece's end, which must not be split in two.
QString LongColumn(qsizetype characters) {
  QString text;
  while (text.size() < characters) text += QStringLiteral("0.5123\n");
  text.truncate(characters);
  text.replace(LongPasteBox::kPieceCharacters - 1, 2, QStringLiteral("\U0001F600"));
  return text;
}

class LongPasteBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    box.setPlainText(QStringLiteral("before\n"));
    box.moveCursor(QTextCursor::End);
    box.show();
  }
  void PasteText(const QString& text) {
    QApplication::clipboard()->setText(text);
    box.paste();
  }
  LongPasteBox box{300000, nullptr};
};

TEST_F(LongPasteBoxTest, InsertsALongPasteInPiecesThatOneUndoTakesBack) {
  const QString text = LongColumn(200000);
  QSignalSpy changes(&box, &QPlainTextEdit::textChanged);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(0);
  PasteText(text);
  ticker.stop();

  EXPECT_EQ(box.toPlainText(), QStringLiteral("before\n") + text);
  EXPECT_GE(changes.count(), 4);  // each piece reported as it went in
  EXPECT_GT(ticks, 0);            // and the events ran between the pieces
  box.undo();
  EXPECT_EQ(box.toPlainText(), QStringLiteral("before\n"));
}

TEST_F(LongPasteBoxTest, CancelTakesThePasteBack) {
  QTimer::singleShot(0, &box, [this] {
    if (auto* progress = box.findChild<QProgressDialog*>()) progress->cancel();
  });
  PasteText(LongColumn(250000));
  EXPECT_EQ(box.toPlainText(), QStringLiteral("before\n"));
}

TEST_F(LongPasteBoxTest, RefusesAPasteBeyondItsLimitAndKeepsTheBox) {
  QSignalSpy refused(&box, &LongPasteBox::PasteRefused);
  PasteText(LongColumn(300001));
  EXPECT_EQ(box.toPlainText(), QStringLiteral("before\n"));
  ASSERT_EQ(refused.count(), 1);
  EXPECT_EQ(PasteRefusedMessage(refused[0][0].value<qsizetype>(), refused[0][1].value<qsizetype>()),
            "The pasted text is too long for this box: 300001 characters, at most 300000.");
  PasteText(LongColumn(300000));
  EXPECT_EQ(box.toPlainText().size(), 7 + 300000);
}

// The menu's Paste of more than a data file may hold says so and leaves the
// box as it was; the box's own paste (Ctrl+V) says the same through the
// window's messages.
TEST_F(FrmKurvoTest, RefusesAClipboardLongerThanADataFile) {
  Paste("7 0.2\r\n8 0.3\r\n9 0.5\r\n10 0.6\r\n");
  const std::string before = BoxText();
  dialogs.messages.clear();
  const std::string huge(static_cast<size_t>(kMaxDataFileBytes) + 1, '7');
  Paste(huge);
  ASSERT_EQ(dialogs.messages.size(), 1U);
  EXPECT_EQ(dialogs.messages[0], "The clipboard's text is too long for a data table: " +
                                     std::to_string(huge.size()) + " bytes, at most 1048576.");
  EXPECT_EQ(BoxText(), before);

  QApplication::clipboard()->setText(QString::fromStdString(huge));
  window->txtInfo()->paste();
  ASSERT_EQ(dialogs.messages.size(), 2U);
  EXPECT_EQ(dialogs.messages[1], PasteRefusedMessage(kMaxDataFileBytes + 1, kMaxDataFileBytes));
  EXPECT_EQ(BoxText(), before);
}

}  // namespace
}  // namespace kalvory
