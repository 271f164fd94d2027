// Node reads and writes of the index file, through the set's node cache when the program
// turned it on. A node the cache does not hold takes the slot used least recently (the
// first of equal ones, an empty slot before any other), whose changes go to the file first;
// a whole node written into the cache is not read from the file before. Node 0, the header,
// always goes to the file. With the cache off every read and write goes to the file.
#pragma once
#include <cstdint>

struct Database;

namespace dbfiles {

// Reads the node at the offset (a multiple of the node size) into node. Answers how many
// of its bytes the file holds; a node the file holds only in part is not kept.
uint32_t ReadIndexNode(Database& db, uint32_t offset, uint8_t* node);
// Writes count bytes at the offset, all inside one node.
void WriteIndexBytes(Database& db, const uint8_t* bytes, uint32_t count, uint32_t offset);
// Forgets every node without writing it: after a failure cut an index change short, or
// when the files under the cache changed.
void DiscardNodeCache(Database& db) noexcept;

}  // namespace dbfiles
