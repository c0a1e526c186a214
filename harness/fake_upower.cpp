// UPower as far as the program asks it: the service org.freedesktop.UPower with its
// OnBattery property, on the bus DBUS_SYSTEM_BUS_ADDRESS names (a private bus of the test
// or the benchmark, never the machine's own). The property follows the file given: "1" on
// the battery, anything else on mains power; every change is announced with
// PropertiesChanged, as UPower does. Says "ready" on standard output once it owns the name.
//
//   fake_upower STATE_FILE

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QTimer>
#include <QVariantMap>
#include <cstdio>
#include <cstdlib>

namespace {

class UPower : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.UPower")
  Q_PROPERTY(bool OnBattery READ onBattery)

 public:
  bool onBattery() const { return onBattery_; }
  // The state the file gives now; true when it changed.
  bool read(const QString& path) {
    QFile file(path);
    const bool now = file.open(QIODevice::ReadOnly) && file.read(1) == "1";
    const bool changed = now != onBattery_;
    onBattery_ = now;
    return changed;
  }

 private:
  bool onBattery_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (argc != 2 || address == nullptr || *address == '\0') {
    std::fprintf(stderr, "usage: DBUS_SYSTEM_BUS_ADDRESS=... fake_upower STATE_FILE\n");
    return 2;
  }
  QDBusConnection bus =
      QDBusConnection::connectToBus(QString::fromLocal8Bit(address), QStringLiteral("bus"));
  UPower upower;
  const QString state = QString::fromLocal8Bit(argv[1]);
  upower.read(state);
  if (!bus.isConnected() ||
      !bus.registerObject(QStringLiteral("/org/freedesktop/UPower"), &upower,
                          QDBusConnection::ExportAllProperties) ||
      !bus.registerService(QStringLiteral("org.freedesktop.UPower"))) {
    std::fprintf(stderr, "fake_upower: cannot serve on %s\n", address);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!upower.read(state)) return;
    QDBusMessage changed = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/UPower"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    changed << QStringLiteral("org.freedesktop.UPower")
            << QVariantMap{{QStringLiteral("OnBattery"), upower.onBattery()}} << QStringList{};
    bus.send(changed);
  });
  poll.start(50);
  return app.exec();
}

#include "fake_upower.moc"
