// The database client's error is the engine's own (platform/dbengine/EnxDatabaseError.h): the
// client, the server and the engine raise one type with one set of codes.
#pragma once

#include "platform/dbengine/EnxDatabaseError.h"
