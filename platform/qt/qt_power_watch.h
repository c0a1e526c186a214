#pragma once
// Whether the machine runs on its battery, as UPower says on the system bus (its OnBattery
// property), followed as it changes (PropertiesChanged) and as UPower comes and goes. Every
// change, the first answer included, is broadcast to the program's windows as
// kWmPowerBroadcast with kPbtApmPowerStatusChange. Without a system bus or without UPower
// the answer stays unknown, and nothing is ever broadcast. Nothing here waits for the bus.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "platform/power.h"

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace marivelle::platform {

class QtWindowSystem;

class PowerWatch : public QObject, public PowerStatus {
  Q_OBJECT

 public:
  // Null when the system bus cannot be reached.
  static std::unique_ptr<PowerWatch> install(QtWindowSystem& windows);
  ~PowerWatch() override;

  std::optional<bool> onBattery() const override { return onBattery_; }

 public slots:
  void propertiesChanged(const QString& interfaceName, const QVariantMap& changed,
                         const QStringList& invalidated);

 private:
  explicit PowerWatch(QtWindowSystem& windows);
  // Asks UPower for the property; the answer comes later.
  void ask();
  void take(std::optional<bool> onBattery);

  QtWindowSystem& windows_;
  std::optional<bool> onBattery_;
  std::unique_ptr<QDBusServiceWatcher> service_;
  QDBusPendingCallWatcher* pending_ = nullptr;
};

}  // namespace marivelle::platform
