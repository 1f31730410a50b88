#pragma once
// The server program's whole run (aquabill-server's main), in the library so
// that the tests' own server program runs exactly the same code.

namespace aq::server {

int serverMain(int argc, char** argv);

} // namespace aq::server
