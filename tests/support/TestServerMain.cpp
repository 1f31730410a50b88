// aquabill-server with the tests' statements (tests/support/TestStatements.h).

#include "platform/appserver/server/ServerMain.h"
#include "tests/support/TestStatements.h"

int main(int argc, char** argv) {
    aq::test::declareTestStatements();
    return aq::server::serverMain(argc, argv);
}
