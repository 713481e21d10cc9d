// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "history/history_store.h"
#include "history/location/history_place.h"

class QThread;

namespace kalvory {

// What a piece of history work gives back: its value, or why there is none
// (a sentence that names the database).
template <typename T>
struct HistoryReply {
  std::optional<T> value;
  std::string error;
};

// How a piece of work needs the history.
enum class HistoryUse {
  Read,    // a history that is not there stays missing
  Change,  // a missing history is made (and the default file's folder)
};

// The history's database, used on a thread of its own: opening a database on
// a server, or reading a long history, can take seconds, and the windows must
// not wait for it. Work runs one piece at a time in the order given, each
// with the store of its place, which stays open for the next piece of the
// same place. The results come back on the thread of the window.
class HistoryAccess : public QObject {
  Q_OBJECT

 public:
  explicit HistoryAccess(QObject* parent = nullptr);
  // Waits for the piece that runs (a server that does not answer holds it
  // until its connection times out); the pieces still waiting are dropped.
  ~HistoryAccess() override;

  // Runs `work` on the history's thread with the store of `place`, then
  // `done` on this object's thread with its value, or with the message of
  // the HistoryError that opening the store or the work threw, unless
  // `receiver` is gone by then. A failure closes the store, so that the next
  // piece opens it afresh (a server that went away may be back).
  template <typename T>
  void Run(const HistoryPlace& place, HistoryUse use, QObject* receiver,
           std::function<T(HistoryStore&)> work, std::function<void(HistoryReply<T>)> done);

  // Whether work has been given whose result has not come back yet.
  bool Busy() const { return pending_ > 0; }

 signals:
  // Every result given has come back.
  void Idle();

 private:
  class Worker;
  // What runs on the history's thread: given the store (none when it could
  // not be opened, `openError` saying why), it does the work, sets `failed`
  // when the database failed, and returns what to do back here.
  using Job = std::function<std::function<void()>(HistoryStore* store, const std::string& openError,
                                                  bool& failed)>;
  void Post(const HistoryPlace& place, HistoryUse use, Job job);
  void Finished(const std::function<void()>& finish);

  QThread* thread_ = nullptr;
  Worker* worker_ = nullptr;
  int pending_ = 0;
};

template <typename T>
void HistoryAccess::Run(const HistoryPlace& place, HistoryUse use, QObject* receiver,
                        std::function<T(HistoryStore&)> work,
                        std::function<void(HistoryReply<T>)> done) {
  const QPointer<QObject> guard(receiver);
  Post(place, use,
       [guard, work = std::move(work), done = std::move(done)](
           HistoryStore* store, const std::string& openError,
           bool& failed) -> std::function<void()> {
         auto reply = std::make_shared<HistoryReply<T>>();
         reply->error = openError;
         if (store != nullptr) {
           // Nothing may leave the history's thread as an exception: its
           // event loop would end the program.
           try {
             reply->value.emplace(work(*store));
           } catch (const HistoryError& error) {
             reply->error = error.what();
             failed = error.kind() == HistoryError::Kind::Failed;
           } catch (const std::exception& error) {
             reply->error = error.what();
             failed = true;
           }
         }
         return [guard, done, reply] {
           if (guard) done(std::move(*reply));
         };
       });
}

}  // namespace kalvory
