// The process-wide list of link entries, guarded because windows run on their own threads.
#include "zov/window/links.h"

#include <list>
#include <mutex>

namespace {

// Ties URLs to display items by address alone, without looking inside an item: new entries go in
// front, so LinkOfItem copies out the newest match.
struct LinkEntry {
  std::string url;
  const DisplayItem* item;
};

std::mutex& LinksLock() {
  static std::mutex lock;
  return lock;
}

std::list<LinkEntry>& Links() {
  static std::list<LinkEntry> links;
  return links;
}

}  // namespace

void AddLinkEntry(const std::string& url, DisplayItem* item) {
  std::lock_guard<std::mutex> guard(LinksLock());
  Links().push_front({url, item});
}

std::string LinkOfItem(const DisplayItem* item) {
  std::lock_guard<std::mutex> guard(LinksLock());
  for (const LinkEntry& e : Links())
    if (e.item == item) return e.url;
  return {};
}

// Must run before the item's memory is reused, or a new item at that address would find the old
// URL.
void RemoveLinkEntry(const DisplayItem* item) {
  std::lock_guard<std::mutex> guard(LinksLock());
  Links().remove_if([item](const LinkEntry& e) { return e.item == item; });
}
