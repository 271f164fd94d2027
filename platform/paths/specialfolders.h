// The special folders the programs ask for by their Windows ids (CSIDL values), on the
// folders a Linux desktop has for them: the XDG user folders (desktop, documents, music,
// pictures, videos, templates), the home folder, and folders of the suite's own below the
// XDG base folders for application data. One mapping, used by every program.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Special folder ids (CSIDL values) and the flag that asks for the folder to be made.
enum : int32_t {
  kCsidlDesktop = 0x00,
  kCsidlPrograms = 0x02,
  kCsidlPersonal = 0x05,
  kCsidlFavorites = 0x06,
  kCsidlStartup = 0x07,
  kCsidlRecent = 0x08,
  kCsidlSendTo = 0x09,
  kCsidlStartMenu = 0x0B,
  kCsidlMyMusic = 0x0D,
  kCsidlMyVideo = 0x0E,
  kCsidlDesktopDirectory = 0x10,
  kCsidlFonts = 0x14,
  kCsidlTemplates = 0x15,
  kCsidlAppData = 0x1A,
  kCsidlLocalAppData = 0x1C,
  kCsidlInternetCache = 0x20,
  kCsidlCookies = 0x21,
  kCsidlHistory = 0x22,
  kCsidlCommonAppData = 0x23,
  kCsidlWindows = 0x24,
  kCsidlSystem = 0x25,
  kCsidlProgramFiles = 0x26,
  kCsidlMyPictures = 0x27,
  kCsidlProfile = 0x28,
  kCsidlCommonDocuments = 0x2E,
  kCsidlCdBurnArea = 0x3B,
  kCsidlFlagCreate = 0x8000,
};

// The Linux folder of a special folder id (flags in the high byte are ignored). With create,
// the folder and those above it are made when missing. nullopt, with the last error set, for
// an id that has no folder here (87) or a folder that could not be made.
std::optional<std::string> SpecialFolderPath(int32_t csidl, bool create);

}  // namespace platform
