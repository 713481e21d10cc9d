// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/history_access.h"

#include <QMetaObject>
#include <QThread>

#include "base/same_file.h"
#include "history/location/history_location.h"

namespace kalvory {

// Lives on the history's thread and holds the store open between pieces of
// work. Everything here runs on that thread.
class HistoryAccess::Worker : public QObject {
 public:
  // The store of `place`, opened when another place's or none is open, or
  // when the file at the path is no longer the one opened: deleted, or
  // replaced, from outside. Kept, the connection would go on writing into a
  // file that no path leads to, and an add would be confirmed and lost.
  // Throws HistoryError.
  HistoryStore& Store(const HistoryPlace& place, HistoryUse use) {
    if (store_ && location_ == place.location && StillTheFileOpened()) return *store_;
    store_.reset();
    const bool create = use == HistoryUse::Change;
    store_ = OpenHistoryStore(place.location,
                              {.create = create, .makeFolder = create && place.isDefault});
    location_ = place.location;
    file_ = IsPostgresUri(location_) ? std::nullopt : IdentityOf(location_);
    return *store_;
  }

  void Close() { store_.reset(); }

 private:
  // A server's database has no file to check.
  bool StillTheFileOpened() const {
    return IsPostgresUri(location_) || (file_ && IdentityOf(location_) == file_);
  }

  std::unique_ptr<HistoryStore> store_;
  std::string location_;
  std::optional<FileIdentity> file_;  // the file opened at location_
};

HistoryAccess::HistoryAccess(QObject* parent)
    : QObject(parent), thread_(new QThread(this)), worker_(new Worker) {
  thread_->setObjectName(QStringLiteral("history"));
  worker_->moveToThread(thread_);
  thread_->start();
}

HistoryAccess::~HistoryAccess() {
  thread_->quit();
  thread_->wait();
  // The thread has ended: the store closes here.
  delete worker_;
}

void HistoryAccess::Post(const HistoryPlace& place, HistoryUse use, Job job) {
  ++pending_;
  Worker* worker = worker_;
  QMetaObject::invokeMethod(
      worker_,
      [this, worker, place, use, job = std::move(job)] {
        HistoryStore* store = nullptr;
        std::string openError;
        try {
          store = &worker->Store(place, use);
        } catch (const HistoryError& error) {
          openError = error.what();
        } catch (const std::exception& error) {
          openError = error.what();
        }
        bool failed = false;
        const std::function<void()> finish = job(store, openError, failed);
        if (store == nullptr || failed) worker->Close();
        // This object outlives the thread, which it ends and waits for.
        QMetaObject::invokeMethod(
            this, [this, finish] { Finished(finish); }, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void HistoryAccess::Finished(const std::function<void()>& finish) {
  --pending_;
  finish();
  if (pending_ == 0) emit Idle();
}

}  // namespace kalvory
