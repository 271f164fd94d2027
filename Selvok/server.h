// selvok's start and accept loop.
#pragma once

// selvok COMPANY-ID CERTIFICATE KEY BUNDLE: serves the company's web folder over HTTPS
// until a fatal error, which ends the process with exit code 1 (as do missing arguments).
[[noreturn]] void SelvokMain(int argc, char** argv);
