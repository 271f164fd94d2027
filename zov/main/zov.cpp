// The zov program: runs the Zov script named by its first argument.
//   zov SCRIPT [ARGUMENTS...]
// Setting the environment variable ZOV_COLLECT_EVERY_ALLOCATION to 1 collects garbage
// before every allocation (for testing the collector's roots).
#include "zov/main/startup.h"

int main(int argc, char** argv) { RunZov(argc, argv); }
