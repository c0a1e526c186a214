/*
 * Keeps one optional answer about the battery and tells the program's windows when it changes.
 * Three paths lead to it: the reply to a query sent by ask(), the bus's PropertiesChanged signal,
 * and the watcher that sees the service gain or lose its owner. All of them end in take(), which
 * drops repeats and broadcasts the rest.
 */
#include "platform/qt/qt_power_watch.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include "platform/qt/qt_window_system.h"

namespace marivelle::platform {
namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower");
const QString kInterface = QStringLiteral("org.freedesktop.UPower");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kOnBattery = QStringLiteral("OnBattery");

}  // namespace

std::unique_ptr<PowerWatch> PowerWatch::install(QtWindowSystem& windows) {
  QDBusConnection bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) return nullptr;
  std::unique_ptr<PowerWatch> watch(new PowerWatch(windows));
  // Subscribed before the first ask(), so a change that happens while that query is under way is
  // still heard.
  bus.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), watch.get(),
              SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
  // UPower may start after us, end, or start again: each time its answer is asked anew, and
  // while it is away nothing is known.
  watch->service_ = std::make_unique<QDBusServiceWatcher>(kService, bus,
                                                          QDBusServiceWatcher::WatchForOwnerChange);
  QObject::connect(watch->service_.get(), &QDBusServiceWatcher::serviceOwnerChanged, watch.get(),
                   [w = watch.get()](const QString&, const QString&, const QString& owner) {
                     if (owner.isEmpty()) {
                       w->take(std::nullopt);
                     } else {
                       w->ask();
                     }
                   });
  watch->ask();
  return watch;
}

PowerWatch::PowerWatch(QtWindowSystem& windows) : windows_(windows) {}

PowerWatch::~PowerWatch() {
  // The watcher has no parent, so a query still unanswered is freed here.
  delete pending_;
}

void PowerWatch::ask() {
  QDBusMessage get =
      QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
  get << kInterface << kOnBattery;
  // Dropping the earlier watcher drops its answer too: an older reply cannot overwrite a newer
  // one.
  delete pending_;
  pending_ = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(get));
  QObject::connect(pending_, &QDBusPendingCallWatcher::finished, this,
                   [this](QDBusPendingCallWatcher* call) {
                     const QDBusPendingReply<QDBusVariant> reply = *call;
                     // No UPower, or one that does not know: nothing is known, as before.
                     if (!reply.isError() && reply.value().variant().canConvert<bool>()) {
                       take(reply.value().variant().toBool());
                     } else {
                       take(std::nullopt);
                     }
                     // The watcher is still emitting its signal here, so its deletion waits for
                     // the event loop; pending_ is cleared so that nobody deletes it a second
                     // time.
                     call->deleteLater();
                     if (call == pending_) pending_ = nullptr;
                   });
}

void PowerWatch::propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                                   const QStringList& invalidated) {
  if (interfaceName != kInterface) return;
  if (const auto it = changed.find(kOnBattery); it != changed.end()) {
    take(it->toBool());
  } else if (invalidated.contains(kOnBattery)) {
    // An invalidated property is named without its new value, which has to be fetched.
    ask();
  }
}

void PowerWatch::take(std::optional<bool> onBattery) {
  // Unknown counts as a value of its own: from unknown to false is broadcast, a second false is
  // not, and false to unknown is broadcast again.
  if (onBattery == onBattery_) return;
  onBattery_ = onBattery;
  windows_.broadcast(kWmPowerBroadcast, kPbtApmPowerStatusChange);
}

}  // namespace marivelle::platform
