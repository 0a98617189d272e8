// The content the server and the SQL shell make a new installation with. The server library
// and the engine hold none and look none up: the application's content library defines this
// function, and only the two programs link that library and call it, once, in their main.
#pragma once

#include "platform/dbengine/InstallationContent.h"

#include <memory>

namespace corvane::dbserver {

std::shared_ptr<const dbengine::InstallationContent> ProgramInstallationContent();

} // namespace corvane::dbserver
