// The tree behind the cam ordered map. Keys are all integers (signed order) or all strings
// (byte order, as strcmp); the tree is kept height-balanced so that keys arriving in order
// cost no more than keys arriving at random. Removing a key leaves its node in place with
// undef as its data, so nodes are never unlinked and a walk can always find its way on.
#pragma once
#include "zov/core/value.h"

RV MakeCam();
// The data of key, or a new undef when key is absent (also on an empty map).
RV CamLookup(RV cam, RV key);
// Replaces the data of key, or adds the entry.
void CamInsert(RV cam, RV key, RV data);
// Gives key's entry undef as its data; an absent key changes nothing.
void CamRemove(RV cam, RV key);

// Ordered walks. A walk asks afresh from the root at every step, so entries may be added
// or removed between steps.
CamNode* CamSmallest(RV cam);
// The entry with the smallest key above key (of the map's key type), or null.
CamNode* CamAfter(RV cam, RV key);
// On a map of string keys: the entry with the smallest key not below text, or null.
CamNode* CamStringCeiling(RV cam, const char* text);
