// The server's password file: one line per user, "USER ITERATIONS SALT HASH" with the salt
// and the PBKDF2-HMAC-SHA256 hash in hex. Passwords themselves are never stored or logged.
#pragma once
#include <string>

// True when the file holds the user and the password gives the stored hash.
bool CheckPassword(const std::string& usersFile, const std::string& user, const std::string& password);

// Sets (adds or replaces) the user's password, writing the file anew with mode 0600.
// "" or the failure's text.
std::string SetPassword(const std::string& usersFile, const std::string& user, const std::string& password);
