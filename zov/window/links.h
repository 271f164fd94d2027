// Link entries: text items that open a URL when clicked, one list for all windows.
#pragma once
#include <string>

struct DisplayItem;

void AddLinkEntry(const std::string& url, DisplayItem* item);
// The URL of an item, or empty.
std::string LinkOfItem(const DisplayItem* item);
void RemoveLinkEntry(const DisplayItem* item);
