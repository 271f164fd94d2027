// Which program the common library is built for: one set of sources, three configurations
// chosen by the TARVO_COMMON_CONFIG compile definition of each library target.
#pragma once

enum class LibraryConfiguration { kInterpreter, kClient, kReport };

constexpr LibraryConfiguration kLibraryConfiguration = LibraryConfiguration::TARVO_COMMON_CONFIG;
