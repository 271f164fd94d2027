// Static requests: a file of the company's web folder sent whole with its 200 header, or
// the 404 answer.
#pragma once
#include <ctime>
#include <string>
#include <string_view>

#include "Selvok/tls.h"

// The longest static file path (company folder and name) accepted.
constexpr size_t kMostStaticPath = 1023;

// The file's path below the working folder: the URL without its leading "/" when its first
// segment is the company id's first four characters ("/HJ01/logo.png"), otherwise the
// company id, "/" and the URL without its "/" ("/logo.png" is "HJ01/logo.png").
std::string StaticPath(std::string_view url, std::string_view companyId);

// "Wed, 17 Mar 2021 10:00:00 GMT": the time in UTC as HTTP headers give it.
std::string HttpDate(std::time_t time);

// Answers the request for url: a URL with a ".." segment, a path that leads out of the
// folder its first segment names, a name that is not a regular file or an empty file gets
// the 404 answer; a path longer than kMostStaticPath gets 414. The file is sent in 64 KiB
// reads; should it shrink meanwhile, the connection ends short of the announced length.
void ServeStaticFile(TlsConnection& tls, const std::string& workingFolder, const std::string& companyId,
                     const std::string& url, const std::string& extension);
