// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/accessible_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace kalvory {
namespace {

// The marker that PresentAsWindow leaves on a widget for the factory.
constexpr char kPresentedAsWindow[] = "kalvoryPresentedAsWindow";

QAccessibleInterface* WindowFactory(const QString&, QObject* object) {
  if (object == nullptr || !object->isWidgetType() ||
      !object->property(kPresentedAsWindow).toBool()) {
    return nullptr;
  }
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

void PresentAsWindow(QWidget* widget) {
  // Qt keeps one list of factories for the application; ours goes in once.
  static const bool installed = [] {
    QAccessible::installFactory(WindowFactory);
    return true;
  }();
  (void)installed;
  widget->setProperty(kPresentedAsWindow, true);
}

}  // namespace kalvory
