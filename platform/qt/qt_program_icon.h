#pragma once
// The program icon (a water drop) as Qt takes it, in every size it was painted in; the
// files are compiled into the program, so it needs nothing installed. Needs a
// QGuiApplication.

#include <QIcon>

namespace marivelle::platform {

QIcon programIcon();

}  // namespace marivelle::platform
