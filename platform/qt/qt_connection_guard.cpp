#include "platform/qt/qt_connection_guard.h"

#include <glib.h>
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace marivelle::platform {

struct ConnectionGuard::Source {
  GSource base;
  xcb_connection_t* connection;
};

namespace {

gboolean broken(GSource* source) {
  return xcb_connection_has_error(reinterpret_cast<ConnectionGuard::Source*>(source)->connection) !=
         0;
}

gboolean prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  return broken(source);
}

gboolean check(GSource* source) {
  return broken(source);
}

// Nothing to do but to be the one source dispatched: the turn ends here, and the program
// sees the break before Qt's own source could.
gboolean dispatch(GSource*, GSourceFunc, gpointer) {
  return G_SOURCE_CONTINUE;
}

GSourceFuncs kFuncs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

}  // namespace

std::unique_ptr<ConnectionGuard> ConnectionGuard::install(xcb_connection_t* connection) {
  QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
  if (connection == nullptr || dispatcher == nullptr ||
      !dispatcher->inherits("QEventDispatcherGlib"))
    return nullptr;
  GSource* source = g_source_new(&kFuncs, sizeof(Source));
  reinterpret_cast<Source*>(source)->connection = connection;
  g_source_set_priority(source, G_PRIORITY_HIGH);
  // The main thread's loop is GLib's default context.
  g_source_attach(source, g_main_context_default());
  return std::unique_ptr<ConnectionGuard>(new ConnectionGuard(reinterpret_cast<Source*>(source)));
}

ConnectionGuard::~ConnectionGuard() {
  GSource* source = reinterpret_cast<GSource*>(source_);
  g_source_destroy(source);
  g_source_unref(source);
}

}  // namespace marivelle::platform
