#pragma once
// Qt's own X connection as a link that frames and window watches may outlive: it is cut
// just before the application object closes the connection. Null unless Qt runs on X.
//
// Qt's connection, not one of our own: our windows, their expose events and Qt's own
// drawing into them (the black background, the error box) all travel on it, so the server
// takes our frames and Qt's pixels in the order we give them, with no syncing between two
// connections and no second client.

#include <memory>

#include "platform/x11/display_link.h"

namespace marivelle::platform {

std::shared_ptr<x11::DisplayLink> qtDisplayLink();

}  // namespace marivelle::platform
