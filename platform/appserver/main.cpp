// aquabill-server: the application server.
//   aquabill-server --db sqlite:FILE | postgres:CONNINFO [--port N] [--listen ADDR]
//                   [--tls-cert FILE --tls-key FILE]
//   aquabill-server --db ... --init [--admin-password-file F]   (or AQ_ADMIN_PASSWORD)
//   aquabill-server --db ... --unlock OPERATOR

#include "platform/appserver/server/ServerMain.h"

int main(int argc, char** argv) { return aq::server::serverMain(argc, argv); }
