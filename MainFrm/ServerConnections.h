#pragma once
// The program's connections to aquabill-server: a TCP socket for CNN_SY, the
// in-process server on the local database for DCOM_SY (port 0).

#include "MainFrm/ConnectionBroker.h"

namespace aq {

ConnectionFactory makeServerConnectionFactory();

} // namespace aq
