// The sample company's web folder: the files its HTTPS front end serves.
#pragma once
#include <string>

// Writes the folder "HJ01" inside the company folder: logo.png (the company's logo),
// "shop front.png" (a name with a blank, as pictures uploaded by staff have), style.css
// and workshop.bmp (a photograph-sized picture of about 1 MiB). Answers "" or a failure text.
std::string WriteWebFolder(const std::string& companyFolder);
