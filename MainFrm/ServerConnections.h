#pragma once
// The program's connections to aquabill-server: a TCP socket for CNN_SY, the
// in-process server on the local database for DCOM_SY (port 0).

#include "MainFrm/ConnectionBroker.h"

namespace aq {

struct CommonVar;

/// With `vars`, each socket connection takes its TLS settings ([ServerObj]
/// UseTLS, TlsCaFile) from the program's settings file at connect time;
/// without, connections are plain.
ConnectionFactory makeServerConnectionFactory(CommonVar* vars = nullptr);

} // namespace aq
