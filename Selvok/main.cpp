// selvok: the HTTPS front end serving a company's web folder.
//   selvok COMPANY-ID CERTIFICATE KEY BUNDLE   (an empty BUNDLE: no chain)
// Listens on SELVOK_BIND:SELVOK_PORT (default 0.0.0.0:443); settings.h lists the limits.
#include "Selvok/server.h"

int main(int argc, char** argv) { SelvokMain(argc, argv); }
